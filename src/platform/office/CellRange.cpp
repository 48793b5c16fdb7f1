/*
 * Converts between spreadsheet names such as "B4" or "A16:I17" and numeric rows and columns. The
 * cellRange overloads all end in the one taking two CellAddress values, which checks the bounds
 * and sorts the corners, so a range made here has its first row and column no greater than its
 * last. Errors are thrown as std::invalid_argument.
 */
#include "platform/office/CellRange.h"

#include "platform/text/Case.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quorin::office {

namespace {

// Generous bounds that no spreadsheet reaches; they keep the arithmetic sane.
constexpr int maxRow = 1 << 24;
constexpr int maxColumn = 1 << 16;

void checkCell(int row, int column)
{
    if (row < 1 || row > maxRow || column < 1 || column > maxColumn)
        throw std::invalid_argument("Неверный адрес ячейки: строка " + std::to_string(row) + ", столбец " +
                                    std::to_string(column));
}

} // namespace

CellRange cellRange(CellAddress first, CellAddress last)
{
    checkCell(first.row, first.column);
    checkCell(last.row, last.column);
    // Rows and columns are sorted separately, so any two opposite corners will do: I16 and A17
    // give A16:I17.
    return {std::min(first.row, last.row), std::min(first.column, last.column), std::max(first.row, last.row),
            std::max(first.column, last.column)};
}

CellRange cellRange(int row1, int column1, int row2, int column2)
{
    return cellRange(CellAddress{row1, column1}, CellAddress{row2, column2});
}

CellAddress cellAddress(std::string_view name)
{
    const auto bad = [&] { return std::invalid_argument("Неверное имя ячейки: \"" + std::string(name) + "\""); };
    std::size_t i = 0;
    long column = 0;
    // Letters are digits 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28. At most four are taken,
    // which keeps the number small; a fifth then fails as a row digit.
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])) && i < 4) {
        column = column * 26 + (text::upperAscii(name[i]) - 'A' + 1);
        ++i;
    }
    // Refuses a name without letters, without a row, or with a row starting with 0. The length is
    // tested before name[i] is read.
    if (i == 0 || i == name.size() || name[i] == '0')
        throw bad();
    long row = 0;
    for (; i < name.size(); ++i) {
        // Testing row before it is multiplied keeps a long run of digits from overflowing.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || row > maxRow)
            throw bad();
        row = row * 10 + (name[i] - '0');
    }
    if (row > maxRow || column > maxColumn)
        throw bad();
    return {static_cast<int>(row), static_cast<int>(column)};
}

CellRange cellRange(std::string_view first, std::string_view last)
{
    return cellRange(cellAddress(first), cellAddress(last));
}

CellRange cellRange(std::string_view name)
{
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) {
        const auto cell = cellAddress(name);
        return cellRange(cell, cell);
    }
    // Only the first colon splits, so a second one stays in the last part and makes cellAddress
    // throw.
    return cellRange(name.substr(0, colon), name.substr(colon + 1));
}

std::string columnName(int column)
{
    checkCell(1, column);
    std::string letters;
    // There is no zero digit, hence the column - 1: 28 gives 'B' (27 % 26 = 1) and leaves 27 / 26
    // = 1, which puts 'A' in front.
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

std::string cellName(CellAddress cell)
{
    return columnName(cell.column) + std::to_string(cell.row);
}

std::string rangeName(const CellRange& range)
{
    return cellName({range.firstRow, range.firstColumn}) + ":" + cellName({range.lastRow, range.lastColumn});
}

} // namespace quorin::office
