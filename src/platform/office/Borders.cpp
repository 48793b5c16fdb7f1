/*
 * Draws the thin borders of a table on a sheet. Both public functions turn their arguments into a
 * CellRange, which also validates them, and leave the drawing to frame.
 */
#include "platform/office/Borders.h"

#include "platform/office/OfficeError.h"

namespace quorin::office {

namespace {

void frame(Sheet& sheet, const CellRange& range)
{
    for (const auto edge : {BorderEdge::Left, BorderEdge::Top, BorderEdge::Bottom, BorderEdge::Right})
        sheet.setBorder(range, edge, BorderWeight::Thin);
    for (const auto edge : {BorderEdge::InsideHorizontal, BorderEdge::InsideVertical}) {
        // Each inner edge has its own try, so a failure on the horizontal lines doesn't skip the
        // vertical ones. Other exception types still reach the caller.
        try {
            sheet.setBorder(range, edge, BorderWeight::Thin);
        } catch (const OfficeError&) {
            // the table is still framed; its inner lines are a nicety
        }
    }
}

} // namespace

void setCellsBorders(Sheet& sheet, int row1, int column1, int row2, int column2)
{
    frame(sheet, cellRange(row1, column1, row2, column2));
}

void setRangeBorders(Sheet& sheet, std::string_view firstCell, std::string_view lastCell)
{
    frame(sheet, cellRange(firstCell, lastCell));
}

} // namespace quorin::office
