#pragma once

#include "platform/office/CellRange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::office {

namespace detail {
struct SheetState;
}

enum class BorderEdge { Left, Top, Bottom, Right, InsideHorizontal, InsideVertical };
enum class BorderWeight { None, Hairline, Thin, Medium, Thick };

struct BorderLine {
    BorderWeight weight = BorderWeight::None;
    std::uint32_t colour = 0; // 0xRRGGBB
    bool present() const { return weight != BorderWeight::None; }
};

// One sheet of an open workbook; a cheap handle, valid while its workbook is
// open. Rows and columns count from 1.
class Sheet {
public:
    explicit Sheet(std::shared_ptr<detail::SheetState> state);

    std::string name() const;

    // A cell's value as text: a text as it is, a number in its general form
    // ("1500.5"), a date "dd.mm.yyyy", a formula its result, an empty cell "",
    // a formula in error the error's text ("#DIV/0!").
    std::string text(int row, int column) const;
    std::string text(std::string_view cellName) const;
    // The same for every cell of a range, row by row, in a few calls.
    std::vector<std::vector<std::string>> texts(const CellRange& range) const;
    // The used part of the sheet; nullopt when the sheet is empty.
    std::optional<CellRange> usedRange() const;

    // Writes a text; one that reads as a number (see numberFromCellText) is
    // stored as that number, as typing it would. A text starting with "=" is
    // never made a formula.
    void setValue(int row, int column, std::string_view text);
    // Writes a text as a text, whatever it looks like.
    void setText(int row, int column, std::string_view text);
    void setNumber(int row, int column, double value);

    // Removes contents and formats.
    void clear(const CellRange& range);
    // Removes whole rows; the rows below move up.
    void deleteRows(int firstRow, int lastRow);
    void merge(const CellRange& range);
    void setBold(const CellRange& range, bool bold = true);
    bool isBold(int row, int column) const;
    void setWrapped(const CellRange& range, bool wrapped = true);
    void centreHorizontally(const CellRange& range);
    void centreVertically(const CellRange& range);

    // A continuous line of the weight in the automatic colour on one edge of
    // the range; an inside edge of a range one cell deep has no lines and is
    // left alone.
    void setBorder(const CellRange& range, BorderEdge edge, BorderWeight weight = BorderWeight::Thin);
    // The line on one side of a cell (Left, Top, Bottom or Right).
    BorderLine border(int row, int column, BorderEdge edge) const;

    // Copies the cells of the range with their formats so that its top left
    // cell lands on topLeft of the target, in this or another workbook of the
    // same office (no clipboard involved).
    void copyRangeTo(const CellRange& source, Sheet& target, CellAddress topLeft) const;

private:
    std::shared_ptr<detail::SheetState> state_;
};

} // namespace quorin::office
