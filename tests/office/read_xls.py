#!/usr/bin/python3
"""Prints the cells of the first sheet of an .xls file, one line each, fields
separated by tabs: name, value, the line styles of the left, top, bottom and
right borders, bold, wrapped, centred horizontally, centred vertically; then
one line "merged<TAB>A1:C1" per merged range. Uses xlrd, which shares nothing
with LibreOffice."""
import os
import sys

import xlrd


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def value_text(cell):
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return str(int(cell.value)) if float(cell.value).is_integer() else repr(cell.value)
    if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK:
        return ""
    return str(cell.value).replace("\t", "\\t").replace("\n", "\\n")


book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=open(os.devnull, "w"))
sheet = book.sheet_by_index(0)
for row in range(sheet.nrows):
    for col in range(sheet.ncols):
        cell = sheet.cell(row, col)
        xf = book.xf_list[cell.xf_index]
        border = xf.border
        text = value_text(cell)
        styles = (border.left_line_style, border.top_line_style, border.bottom_line_style, border.right_line_style)
        formats = (int(book.font_list[xf.font_index].weight >= 700), xf.alignment.text_wrapped,
                   int(xf.alignment.hor_align == 2), int(xf.alignment.vert_align == 1))
        if text == "" and not any(styles) and not any(formats):
            continue
        print("%s%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d" % ((column_name(col), row + 1, text) + styles + formats))
for first_row, last_row, first_col, last_col in sheet.merged_cells:
    print("merged\t%s%d:%s%d" % (column_name(first_col), first_row + 1, column_name(last_col - 1), last_row))
