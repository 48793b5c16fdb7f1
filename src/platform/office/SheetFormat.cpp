// Formats, borders, row deletion and range copies of a sheet.

#include "platform/office/UnoText.h"
#include "platform/office/Sheet.h"

#include "platform/office/OfficeError.h"
#include "platform/office/Session.h"

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellVertJustify2.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <cmath>

namespace quorin::office {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

using detail::failure;
using detail::ou;
using detail::sheetOf;
using detail::utf8;

namespace {

Reference<css::table::XCellRange> rangeOf(const Reference<css::sheet::XSpreadsheet>& sheet, const CellRange& range)
{
    // The checked copy is what gets shifted to UNO's count from 0, so the callers below may pass
    // their range as they received it.
    const auto r = cellRange(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn);
    return sheet->getCellRangeByPosition(r.firstColumn - 1, r.firstRow - 1, r.lastColumn - 1, r.lastRow - 1);
}

// The common path of the setters that change one property: a single call covers the whole range.
// The name must be plain ASCII, and what opens the error message, followed by the name of the
// range.
void setOnRange(const std::shared_ptr<detail::SheetState>& state, const CellRange& range, const char* name,
                const css::uno::Any& value, const char* what)
{
    try {
        Reference<css::beans::XPropertySet> properties(rangeOf(sheetOf(state), range), UNO_QUERY_THROW);
        properties->setPropertyValue(rtl::OUString::createFromAscii(name), value);
    } catch (const css::uno::Exception& e) {
        throw failure(std::string(what) + " " + rangeName(range), e);
    }
}

// Line widths in hundredths of a millimetre, as the office keeps them; the
// Excel weights map to them and back (a thin Excel line is 0.75 pt).
sal_Int16 lineWidth(BorderWeight weight)
{
    // A point is about 35.28 of these units, so 0.75 pt gives 26; 53 and 79 are about two and
    // three times that width.
    switch (weight) {
    case BorderWeight::None:
        return 0;
    case BorderWeight::Hairline:
        return 2;
    case BorderWeight::Thin:
        return 26;
    case BorderWeight::Medium:
        return 53;
    case BorderWeight::Thick:
        return 79;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks enum switches can point at it when a weight is added.
    return 0;
}

BorderWeight weightOf(sal_Int32 width)
{
    // The limits lie between the widths of lineWidth(), so each of those maps back to its own
    // weight, and a width that is slightly off or comes from another program still finds a near
    // one: 35 is Thin, 50 is Medium. When a width changes there, the limits here must still
    // separate it from its neighbours.
    if (width <= 0)
        return BorderWeight::None;
    if (width < 18)
        return BorderWeight::Hairline;
    if (width < 40)
        return BorderWeight::Thin;
    if (width < 66)
        return BorderWeight::Medium;
    return BorderWeight::Thick;
}

// Builds a single solid line, without an inner line or a gap. The width is given twice, as
// OuterLineWidth and as the LineWidth that BorderLine2 adds, so both descriptions agree. For None
// both are 0 and the style is NONE, which removes an existing line when setBorder() applies it.
css::table::BorderLine2 line(BorderWeight weight)
{
    css::table::BorderLine2 l;
    l.Color = 0;
    l.InnerLineWidth = 0;
    l.OuterLineWidth = lineWidth(weight);
    l.LineDistance = 0;
    l.LineStyle = weight == BorderWeight::None ? css::table::BorderLineStyle::NONE : css::table::BorderLineStyle::SOLID;
    l.LineWidth = static_cast<sal_uInt32>(lineWidth(weight));
    return l;
}

} // namespace

void Sheet::clear(const CellRange& range)
{
    using namespace css::sheet::CellFlags;
    try {
        Reference<css::sheet::XSheetOperation> operation(rangeOf(sheetOf(state_), range), UNO_QUERY_THROW);
        // The office removes only the kinds of content named by these bits. Dates have a bit apart
        // from other numbers, and direct formatting one apart from cell styles, so leaving one out
        // would leave that part in the cells.
        operation->clearContents(VALUE | DATETIME | STRING | ANNOTATION | FORMULA | HARDATTR | STYLES | OBJECTS |
                                 EDITATTR | FORMATTED);
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось очистить ячейки " + rangeName(range), e);
    }
}

void Sheet::deleteRows(int firstRow, int lastRow)
{
    // Only the rows matter; column 1 merely completes the range, so that cellRange() can check the
    // row numbers before the office is called.
    const auto rows = cellRange(firstRow, 1, lastRow, 1);
    try {
        Reference<css::table::XColumnRowRange> sheet(sheetOf(state_), UNO_QUERY_THROW);
        // The arguments are an index from 0 and a count, not a last row: rows 5 to 7 become index
        // 4 and count 3.
        sheet->getRows()->removeByIndex(rows.firstRow - 1, rows.rowCount());
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось удалить строки " + std::to_string(rows.firstRow) + "-" + std::to_string(rows.lastRow),
                      e);
    }
}

void Sheet::merge(const CellRange& range)
{
    try {
        // The same call with false would split the cells again.
        Reference<css::util::XMergeable>(rangeOf(sheetOf(state_), range), UNO_QUERY_THROW)->merge(true);
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось объединить ячейки " + rangeName(range), e);
    }
}

void Sheet::setBold(const CellRange& range, bool bold)
{
    setOnRange(state_, range, "CharWeight",
               css::uno::Any(bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL),
               "Не удалось задать шрифт ячеек");
}

bool Sheet::isBold(int row, int column) const
{
    try {
        Reference<css::beans::XPropertySet> cell(rangeOf(sheetOf(state_), cellRange(row, column, row, column)),
                                                 UNO_QUERY_THROW);
        // Starts as normal, so a property that yields no float reads as not bold.
        float weight = css::awt::FontWeight::NORMAL;
        cell->getPropertyValue("CharWeight") >>= weight;
        // A comparison and not a test for BOLD, so that weights between the two, such as semibold,
        // count as bold too.
        return weight > css::awt::FontWeight::NORMAL;
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать шрифт ячейки " + cellName({row, column}), e);
    }
}

void Sheet::setWrapped(const CellRange& range, bool wrapped)
{
    setOnRange(state_, range, "IsTextWrapped", css::uno::Any(wrapped), "Не удалось задать перенос в ячейках");
}

void Sheet::centreHorizontally(const CellRange& range)
{
    // This property takes an enum value, while the vertical one below takes a number from a
    // constants group; the type held by the Any has to match the property.
    setOnRange(state_, range, "HoriJustify", css::uno::Any(css::table::CellHoriJustify_CENTER),
               "Не удалось выровнять ячейки");
}

void Sheet::centreVertically(const CellRange& range)
{
    setOnRange(state_, range, "VertJustify", css::uno::Any(css::table::CellVertJustify2::CENTER),
               "Не удалось выровнять ячейки");
}

void Sheet::setBorder(const CellRange& range, BorderEdge edge, BorderWeight weight)
{
    // The structure describes all the lines of a range at once, and the office applies only those
    // whose flag is set. Exactly one flag is raised below, so the other edges keep their lines.
    css::table::TableBorder2 border;
    border.IsLeftLineValid = border.IsTopLineValid = border.IsRightLineValid = border.IsBottomLineValid = false;
    border.IsHorizontalLineValid = border.IsVerticalLineValid = border.IsDistanceValid = false;
    switch (edge) {
    case BorderEdge::Left:
        border.LeftLine = line(weight);
        border.IsLeftLineValid = true;
        break;
    case BorderEdge::Top:
        border.TopLine = line(weight);
        border.IsTopLineValid = true;
        break;
    case BorderEdge::Bottom:
        border.BottomLine = line(weight);
        border.IsBottomLineValid = true;
        break;
    case BorderEdge::Right:
        border.RightLine = line(weight);
        border.IsRightLineValid = true;
        break;
    case BorderEdge::InsideHorizontal:
        // Returns before the office is reached, so in this case neither the session nor the range
        // is checked. The same holds for the vertical lines below.
        if (range.rowCount() < 2)
            return;
        border.HorizontalLine = line(weight);
        border.IsHorizontalLineValid = true;
        break;
    case BorderEdge::InsideVertical:
        if (range.columnCount() < 2)
            return;
        border.VerticalLine = line(weight);
        border.IsVerticalLineValid = true;
        break;
    }
    setOnRange(state_, range, "TableBorder2", css::uno::Any(border), "Не удалось задать границы ячеек");
}

BorderLine Sheet::border(int row, int column, BorderEdge edge) const
{
    // Each outer side of a cell is a property of its own, so the side only selects a name here.
    const char* name = nullptr;
    switch (edge) {
    case BorderEdge::Left:
        name = "LeftBorder2";
        break;
    case BorderEdge::Top:
        name = "TopBorder2";
        break;
    case BorderEdge::Bottom:
        name = "BottomBorder2";
        break;
    case BorderEdge::Right:
        name = "RightBorder2";
        break;
    default:
        // Thrown before the office is asked and outside the try block, so the caller gets
        // std::invalid_argument and not an OfficeError.
        throw std::invalid_argument("У одной ячейки нет внутренних границ");
    }
    try {
        Reference<css::beans::XPropertySet> cell(rangeOf(sheetOf(state_), cellRange(row, column, row, column)),
                                                 UNO_QUERY_THROW);
        css::table::BorderLine2 l;
        cell->getPropertyValue(rtl::OUString::createFromAscii(name)) >>= l;
        BorderLine result;
        // With the style NONE the weight stays None whatever widths are given. A line without a
        // LineWidth is measured by its parts: an outer line of 26, a gap of 26 and an inner line
        // of 26 make 78, which is Thick.
        if (l.LineStyle != css::table::BorderLineStyle::NONE)
            result.weight = weightOf(l.LineWidth != 0
                                         ? static_cast<sal_Int32>(l.LineWidth)
                                         : l.OuterLineWidth + l.InnerLineWidth + l.LineDistance);
        // Color is a signed number; the mask keeps its low 24 bits, so -1 would come out as
        // 0xFFFFFF. The colour is filled in even when there is no line, so present() is the test
        // for one.
        result.colour = static_cast<std::uint32_t>(l.Color) & 0xFFFFFF;
        return result;
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать границы ячейки " + cellName({row, column}), e);
    }
}

void Sheet::copyRangeTo(const CellRange& source, Sheet& target, CellAddress topLeft) const
{
    const auto from = cellRange(source.firstRow, source.firstColumn, source.lastRow, source.lastColumn);
    // The target takes its size from the source: 3 rows and 2 columns placed at row 5, column 4
    // cover rows 5 to 7 and columns 4 to 5. Both ranges go through cellRange() before any cell is
    // touched.
    const auto to = cellRange(topLeft.row, topLeft.column, topLeft.row + from.rowCount() - 1,
                              topLeft.column + from.columnCount() - 1);
    try {
        const auto sourceSheet = sheetOf(state_);
        // The target has a state of its own, so its session is checked as well.
        const auto targetSheet = sheetOf(target.state_);
        const auto sourceRange = rangeOf(sourceSheet, from);
        const auto targetRange = rangeOf(targetSheet, to);

        // Sheets made by one workbook carry copies of the same document handle, so equal pointers
        // mean one document, and the office can copy directly without any view.
        if (state_->document.get() == target.state_->document.get()) {
            const auto address =
                Reference<css::sheet::XCellRangeAddressable>(sourceRange, UNO_QUERY_THROW)->getRangeAddress();
            // The address taken from the cell includes the index of its sheet, which is how the
            // copy finds the target sheet when it is not the source sheet. The destination comes
            // first in copyRange(), the source second.
            const auto corner = Reference<css::sheet::XCellAddressable>(
                                    targetSheet->getCellByPosition(to.firstColumn - 1, to.firstRow - 1), UNO_QUERY_THROW)
                                    ->getCellAddress();
            Reference<css::sheet::XCellRangeMovement>(targetSheet, UNO_QUERY_THROW)->copyRange(corner, address);
            return;
        }

        // Between workbooks the cells travel as a transferable object from one
        // view's selection to the other's, the way a paste brings contents and
        // formats, without touching the system clipboard.
        const auto viewOf = [](const detail::UnoHandle& document) {
            // The controller is the document's current view; the queries below throw if there is
            // none.
            Reference<css::frame::XModel> model(document.get(), UNO_QUERY_THROW);
            return model->getCurrentController();
        };
        const auto sourceView = viewOf(state_->document);
        const auto targetView = viewOf(target.state_->document);
        Reference<css::sheet::XSpreadsheetView> sourceSheets(sourceView, UNO_QUERY_THROW);
        // Remembered because selecting a range on another sheet makes that sheet the active one.
        const auto sourceActive = sourceSheets->getActiveSheet();

        // The transferable is made from the current selection, so the selection has to come first.
        // The active sheet may be put back only once the cells have been taken.
        Reference<css::view::XSelectionSupplier>(sourceView, UNO_QUERY_THROW)->select(css::uno::Any(sourceRange));
        const auto cells = Reference<css::datatransfer::XTransferableSupplier>(sourceView, UNO_QUERY_THROW)
                               ->getTransferable();
        sourceSheets->setActiveSheet(sourceActive);

        // The cells are inserted at the selection of the target view, so this select() decides
        // where they land.
        Reference<css::view::XSelectionSupplier>(targetView, UNO_QUERY_THROW)->select(css::uno::Any(targetRange));
        Reference<css::datatransfer::XTransferableSupplier>(targetView, UNO_QUERY_THROW)->insertTransferable(cells);
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось скопировать ячейки " + rangeName(from), e);
    }
}

} // namespace quorin::office
