#pragma once

#include <string>
#include <string_view>

namespace quorin::office {

// A cell by row and column, both counted from 1 as in "B4" (row 4, column 2).
struct CellAddress {
    int row = 1;
    int column = 1;
    bool operator==(const CellAddress&) const = default;
};

// A rectangle of cells, corners included, counted from 1.
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    int rowCount() const { return lastRow - firstRow + 1; }
    int columnCount() const { return lastColumn - firstColumn + 1; }
    bool operator==(const CellRange&) const = default;
};

// The rectangle spanned by two corner cells, in either order.
CellRange cellRange(CellAddress first, CellAddress last);
CellRange cellRange(int row1, int column1, int row2, int column2);

// "B4" → row 4, column 2; letters in either case. Throws std::invalid_argument
// for anything else.
CellAddress cellAddress(std::string_view name);
// "A16", "I17" → A16:I17; and "A16:I17" alike.
CellRange cellRange(std::string_view first, std::string_view last);
CellRange cellRange(std::string_view name);

// 1 → "A", 26 → "Z", 27 → "AA".
std::string columnName(int column);
// "B4", "A16:I17".
std::string cellName(CellAddress cell);
std::string rangeName(const CellRange& range);

} // namespace quorin::office
