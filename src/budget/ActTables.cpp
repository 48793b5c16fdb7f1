#include "budget/ActSheet.h"

#include "common/TextUtils.h"
#include "platform/office/Borders.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <utility>

namespace quorin::budget {

namespace {

constexpr int columnA = 1;
constexpr int columnF = 6;

using Head = std::vector<std::pair<int, std::string>>; // column, text of the head row

// How one table of an act becomes a cell table.
struct ActTable {
    Head head;
    int mergeFirst;                                // the columns merged in the head row
    int mergeLast;                                 //   and in every table row
    std::size_t linesBefore;                       // from the opening line to the first table row
    std::vector<int> cellColumns;                  // the column of each act cell, in order
    std::size_t linesAfter;                        // the line that ends the table and those after it, not copied
    int lastColumn;                                // the borders go from A to here
    int rowsAfter;                                 // the next row is the last one plus this
    bool centredHead;                              // the head row wrapped and centred both ways
};

const ActTable errorTable{
    {{1, "Ист.бол."}, {2, "Фамилия"}, {3, "Сумма"}, {4, "Ошибка:"}},
    4, 8, 4, {1, 2, 3, 4}, 3, 8, 1, false,
};

// The head is the act's own (planHead); its rulers and head lines come
// before the first row.
const ActTable planTable{
    {}, 1, 2, 0, {1, 3, 4, 5, 6, 7}, 3, 7, 1, false,
};

// The head is the act's own too (actHead), from the line that opens it.
const ActTable insurerTable{
    {}, 1, 2, 0, {1, 3, 4, 5, 6}, 2, 6, 2, true,
};

// A budget act's plan table, whose columns the joint act heads in words of
// its own.
const std::vector<std::string> budgetPlanCells = {"Показатели", "МЗ", "Смета(ОМС)", "Предъявлено", "%исп.МЗ",
                                                  "%исп.сметы"};
const std::vector<std::string> budgetPlanHead = {"Показатели", "МЗ", "Смета (ОМС)", "Предъявлено", "%исп. МЗ",
                                                 "%исп. сметы"};

bool isTableRow(const std::string& line)
{
    return !line.empty() && line.front() == '|';
}

// A line of "-" (a reception's act draws it between bars): it opens, divides
// and ends a table, and is no row of it.
bool isRuler(const std::string& line)
{
    return line.find('-') != std::string::npos && line.find_first_not_of("-|") == std::string::npos;
}

// A cell of a head line: the characters between its bars, and its text.
struct HeadCell {
    std::size_t from;
    std::size_t to;
    std::string text;
};

std::vector<HeadCell> headCells(std::string_view line)
{
    std::vector<HeadCell> cells;
    std::size_t bar = line.find('|');
    while (bar != std::string_view::npos) {
        const std::size_t next = line.find('|', bar + 1);
        if (next == std::string_view::npos)
            break;
        cells.push_back({text::characterCount(line.substr(0, bar)), text::characterCount(line.substr(0, next)),
                         common::trimText(line.substr(bar + 1, next - bar - 1))});
        bar = next;
    }
    return cells;
}

// A table's head as its act has it: the head lines from `index` between the
// table's rulers (a reception's act has two, "Предъявлено" over "(баз.
// тариф)"), the texts of each cell of the last joined down the lines; a cell
// over several below it ("В том числе") heads none of them. `index` ends on
// the first row.
std::vector<std::string> actHead(const std::vector<std::string>& lines, std::size_t& index)
{
    while (index < lines.size() && isRuler(lines[index]))
        ++index;
    std::vector<std::vector<HeadCell>> headLines;
    while (index < lines.size() && isTableRow(lines[index]) && !isRuler(lines[index]))
        headLines.push_back(headCells(lines[index++]));
    while (index < lines.size() && isRuler(lines[index]))
        ++index;
    std::vector<std::string> texts;
    if (headLines.empty())
        return texts;
    for (const HeadCell& column : headLines.back()) {
        std::string text;
        for (const auto& cells : headLines)
            for (const HeadCell& cell : cells)
                if (cell.from == column.from && cell.to == column.to && !cell.text.empty())
                    text += (text.empty() ? "" : " ") + cell.text;
        texts.push_back(text);
    }
    return texts;
}

Head columnsHead(const ActTable& table, const std::vector<std::string>& texts)
{
    Head head;
    for (std::size_t c = 0; c < texts.size() && c < table.cellColumns.size(); ++c)
        head.emplace_back(table.cellColumns[c], texts[c]);
    return head;
}

// The plan table's head, after its opening line; a budget act's in the
// joint act's words.
Head planHead(const std::vector<std::string>& lines, std::size_t& index)
{
    ++index;
    std::vector<std::string> texts = actHead(lines, index);
    if (texts == budgetPlanCells)
        texts = budgetPlanHead;
    return columnsHead(planTable, texts);
}

void writeTable(office::Sheet& sheet, const ActTable& table, const Head& head, const std::vector<std::string>& lines,
                std::size_t& index, int& row)
{
    const int headRow = row;
    for (const auto& [column, text] : head)
        if (!text.empty())
            sheet.setText(headRow, column, text);
    sheet.merge(office::cellRange(headRow, table.mergeFirst, headRow, table.mergeLast));
    if (table.centredHead) {
        const auto head = office::cellRange(headRow, columnA, headRow, table.lastColumn);
        sheet.setWrapped(head);
        sheet.centreVertically(head);
        sheet.centreHorizontally(head);
    }

    index = std::min(index + table.linesBefore, lines.size());
    while (index < lines.size() && isTableRow(lines[index]) && !isRuler(lines[index])) {
        ++row;
        const std::vector<std::string> cells = actTableCells(lines[index]);
        const std::size_t count = std::min(cells.size(), table.cellColumns.size());
        for (std::size_t c = 0; c < count; ++c)
            if (!cells[c].empty())
                sheet.setValue(row, table.cellColumns[c], cells[c]);
        sheet.merge(office::cellRange(row, table.mergeFirst, row, table.mergeLast));
        ++index;
    }
    index = std::min(index + table.linesAfter, lines.size());

    office::setCellsBorders(sheet, headRow, columnA, row, table.lastColumn);
    row += table.rowsAfter;
}

} // namespace

void actErrorsToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    writeTable(sheet, errorTable, errorTable.head, lines, index, row);
}

void actPlanToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    const Head head = planHead(lines, index);
    writeTable(sheet, planTable, head, lines, index, row);
}

void actInsurersToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    const Head head = columnsHead(insurerTable, actHead(lines, index));
    writeTable(sheet, insurerTable, head, lines, index, row);
}

int actBedDaysToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int localRow)
{
    constexpr int maxLines = 11;
    int row = localRow;
    for (int written = 0; written < maxLines && index < lines.size(); ++written) {
        // The block's own end: a reception's act has no bed-day line.
        if (written > 0 && lines[index].empty())
            break;
        const std::string& line = lines[index++];
        if (!line.empty())
            sheet.setText(row, columnF, line);
        ++row;
        if (line.find("Разница в койко-днях:") != std::string::npos)
            break;
    }
    return row;
}

} // namespace quorin::budget
