/*
 * Reads and writes the cell values of one sheet over UNO and hands them out as UTF-8 text.
 * sheetOf() checks the session and yields the typed sheet that the methods start from. A single
 * cell is read directly, a range in blocks of rows through readBlock(); both ways use the date
 * format cache in SheetState, which copies of a Sheet share. Rows and columns count from 1 for
 * callers and from 0 in UNO, so positions are shifted by one on the way. A UNO exception leaves
 * the public methods as an OfficeError that says what was being done.
 */
#include "platform/office/UnoText.h"
#include "platform/office/Sheet.h"

#include "platform/office/CellText.h"
#include "platform/office/OfficeError.h"
#include "platform/office/Session.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <map>

namespace quorin::office {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

using detail::failure;
using detail::ou;
using detail::sheetOf;
using detail::utf8;

namespace detail {

Reference<css::sheet::XSpreadsheet> sheetOf(const std::shared_ptr<SheetState>& state)
{
    // Checked before the query, so that a dead session is reported by requireAlive() and not as a
    // failed UNO call. The query throws when the interface is missing, so callers need not test
    // the reference for null.
    requireAlive(*state->session);
    return Reference<css::sheet::XSpreadsheet>(state->sheet.get(), UNO_QUERY_THROW);
}

} // namespace detail

namespace {

// Rows read in one call are bounded, so that a big sheet does not make one
// huge message.
constexpr int cellsPerCall = 65536;

// Text covers empty cells too, as their value is an empty string. Date is not given on the first
// pass over the data: a date arrives as a plain number and is told apart by its format later.
enum class Kind : unsigned char { Text, Number, Date, Error };

bool isDateFormat(detail::SheetState& state, sal_Int32 key)
{
    // The placeholder goes in first, so one lookup serves both a known key and a new one; the
    // office is asked only when the key was added.
    auto [it, added] = state.dateFormats.emplace(key, false);
    if (added) {
        try {
            Reference<css::util::XNumberFormatsSupplier> supplier(state.document.get(), UNO_QUERY_THROW);
            sal_Int16 type = 0;
            supplier->getNumberFormats()->getByKey(key)->getPropertyValue("Type") >>= type;
            // The type is a set of bits, so it is masked and not compared: a user-defined date
            // format has DEFINED (1) and DATE (2), together 3, and still counts as a date.
            it->second = (type & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME)) != 0;
        } catch (...) {
            // Without this the placeholder false would stay as the answer, and dates of this
            // format would be given as plain numbers from then on.
            state.dateFormats.erase(it);
            throw;
        }
    }
    return it->second;
}

using Grid = std::vector<std::vector<std::string>>;

// One block of rows: the values in one call, then the few extra calls that
// tell dates and errors apart from plain numbers.
void readBlock(const Reference<css::sheet::XSpreadsheet>& sheet, detail::SheetState& state, const CellRange& block,
               Grid& out, std::size_t outRow)
{
    // Both corners are inclusive: rows 1 to 10 become 0 to 9.
    const auto cells = sheet->getCellRangeByPosition(block.firstColumn - 1, block.firstRow - 1,
                                                     block.lastColumn - 1, block.lastRow - 1);
    const auto data = Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->getDataArray();

    // Both tables are laid out like data and indexed from the corner of the block, not of the
    // sheet.
    std::vector<std::vector<Kind>> kinds(data.getLength());
    std::vector<std::vector<double>> numbers(data.getLength());
    bool anyNumber = false;
    bool anyError = false;
    for (sal_Int32 r = 0; r < data.getLength(); ++r) {
        const auto& row = data[r];
        // outRow is the place of the block's first row in the whole result.
        auto& texts = out[outRow + r];
        texts.resize(row.getLength());
        kinds[r].assign(row.getLength(), Kind::Text);
        numbers[r].assign(row.getLength(), 0.0);
        for (sal_Int32 c = 0; c < row.getLength(); ++c) {
            rtl::OUString text;
            double number = 0;
            // An extraction succeeds only when the value has a fitting type, so the two tests in
            // turn sort strings from numbers, and what fits neither is left for the error branch.
            if (row[c] >>= text) {
                texts[c] = utf8(text);
            } else if (row[c] >>= number) {
                kinds[r][c] = Kind::Number;
                numbers[r][c] = number;
                anyNumber = true;
            } else {
                kinds[r][c] = Kind::Error; // a formula in error gives no value
                anyError = true;
            }
        }
    }

    // Takes addresses counted from 0 on the whole sheet and turns them into block positions: with
    // a block starting at row 5, StartRow 6 is index 6 - 4 = 2. The addresses must lie inside the
    // block, which holds because the queries below run on its cells. Only numbers are turned into
    // dates, so a text or an error in a range with a date format keeps its kind.
    const auto mark = [&](const css::table::CellRangeAddress& a) {
        for (sal_Int32 r = a.StartRow; r <= a.EndRow; ++r)
            for (sal_Int32 c = a.StartColumn; c <= a.EndColumn; ++c) {
                auto& kind = kinds[r - (block.firstRow - 1)][c - (block.firstColumn - 1)];
                if (kind == Kind::Number)
                    kind = Kind::Date;
            }
    };
    // Without a number nothing can become a date, and the format queries are saved.
    if (anyNumber) {
        Reference<css::sheet::XCellRangesQuery> query(cells, UNO_QUERY_THROW);
        for (const auto& a : query->queryContentCells(css::sheet::CellFlags::DATETIME)->getRangeAddresses())
            mark(a);
        // Formula cells are not among the date cells above: their formats are
        // looked at range by range.
        const auto formulas = query->queryFormulaCells(css::sheet::FormulaResult::VALUE)->getRangeAddresses();
        if (formulas.getLength() > 0) {
            for (const auto& f : formulas) {
                // These addresses come from the office and already count from 0, so they are not
                // shifted.
                const auto part = sheet->getCellRangeByPosition(f.StartColumn, f.StartRow, f.EndColumn, f.EndRow);
                // Cells of equal format come grouped, so the number format is read once for a
                // group and not for each cell.
                const auto formats =
                    Reference<css::sheet::XCellFormatRangesSupplier>(part, UNO_QUERY_THROW)->getCellFormatRanges();
                for (sal_Int32 i = 0; i < formats->getCount(); ++i) {
                    const Reference<css::beans::XPropertySet> range(formats->getByIndex(i), UNO_QUERY_THROW);
                    sal_Int32 key = 0;
                    if ((range->getPropertyValue("NumberFormat") >>= key) && isDateFormat(state, key))
                        mark(Reference<css::sheet::XCellRangeAddressable>(range, UNO_QUERY_THROW)->getRangeAddress());
                }
            }
        }
    }

    // Numbers are turned into text only now, since the marks above decide between the two forms.
    // Texts were already stored on the first pass.
    for (std::size_t r = 0; r < kinds.size(); ++r)
        for (std::size_t c = 0; c < kinds[r].size(); ++c) {
            switch (kinds[r][c]) {
            case Kind::Text:
                break;
            case Kind::Number:
                out[outRow + r][c] = generalNumberText(numbers[r][c]);
                break;
            case Kind::Date:
                out[outRow + r][c] = dateValueText(numbers[r][c]);
                break;
            case Kind::Error:
                if (anyError) {
                    // Positions here are relative to the range, so r and c are used without adding
                    // the start of the block. The error text costs a call for each such cell.
                    const auto cell = cells->getCellByPosition(static_cast<sal_Int32>(c), static_cast<sal_Int32>(r));
                    out[outRow + r][c] = utf8(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString());
                }
                break;
            }
        }
}

Reference<css::table::XCell> cellAt(const Reference<css::sheet::XSpreadsheet>& sheet, int row, int column)
{
    cellRange(row, column, row, column); // validates the numbers
    return sheet->getCellByPosition(column - 1, row - 1);
}

std::string where(int row, int column)
{
    return cellName({row, column});
}

} // namespace

Sheet::Sheet(std::shared_ptr<detail::SheetState> state) : state_(std::move(state)) {}

std::string Sheet::name() const
{
    try {
        return utf8(Reference<css::container::XNamed>(sheetOf(state_), UNO_QUERY_THROW)->getName());
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать имя листа", e);
    }
}

std::string Sheet::text(int row, int column) const
{
    // Fewer calls than a range of one cell: the value, and the format only
    // for a number.
    try {
        const auto cell = cellAt(sheetOf(state_), row, column);
        const auto data = Reference<css::sheet::XCellRangeData>(cell, UNO_QUERY_THROW)->getDataArray();
        // One cell gives an array of one row and one column.
        const auto& value = data[0][0];
        rtl::OUString text;
        double number = 0;
        if (value >>= text)
            return utf8(text);
        if (value >>= number) {
            sal_Int32 key = 0;
            Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("NumberFormat") >>= key;
            // The cache can be filled from this const method because state_ points to a state that
            // is not const.
            return isDateFormat(*state_, key) ? dateValueText(number) : generalNumberText(number);
        }
        // Neither a string nor a number: a formula in error, for which the displayed text is
        // taken, as in readBlock().
        return utf8(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString());
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать ячейку " + where(row, column), e);
    }
}

std::string Sheet::text(std::string_view cellName) const
{
    const auto cell = cellAddress(cellName);
    return text(cell.row, cell.column);
}

std::vector<std::vector<std::string>> Sheet::texts(const CellRange& range) const
{
    const auto checked = cellRange(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn);
    // Only the rows are created here; readBlock() gives each its columns.
    Grid out(checked.rowCount());
    try {
        const auto sheet = sheetOf(state_);
        // With 10 columns this is 65536 / 10 = 6553 rows. The lower bound of 1 keeps the loop
        // below moving forward however wide the range is.
        const int rowsPerCall = std::max(1, cellsPerCall / checked.columnCount());
        for (int first = checked.firstRow; first <= checked.lastRow; first += rowsPerCall) {
            CellRange block = checked;
            block.firstRow = first;
            // For rows 1 to 10000 of 10 columns the blocks are 1-6553 and 6554-10000, and the
            // second is stored from index 6553 of the result.
            block.lastRow = std::min(checked.lastRow, first + rowsPerCall - 1);
            readBlock(sheet, *state_, block, out, static_cast<std::size_t>(first - checked.firstRow));
        }
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось прочитать ячейки " + rangeName(checked), e);
    }
    return out;
}

std::optional<CellRange> Sheet::usedRange() const
{
    try {
        const auto sheet = sheetOf(state_);
        const auto cursor = sheet->createCursor();
        // Another interface of the same cursor, so the moves made through it show in the address
        // read from cursor afterwards.
        Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        // The first move collapses the cursor to the start of the used area; the second, with
        // true, stretches it from there to the end. In another order or with other flags the
        // cursor would not span the area.
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const auto a = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        const CellRange range{a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1};
        // An empty sheet still reports a used area of one cell, just like a sheet with a single
        // filled cell, so the content of that cell decides.
        if (range.rowCount() == 1 && range.columnCount() == 1 &&
            sheet->getCellByPosition(a.StartColumn, a.StartRow)->getType() == css::table::CellContentType_EMPTY)
            return std::nullopt;
        return range;
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось определить занятую часть листа", e);
    }
}

void Sheet::setValue(int row, int column, std::string_view text)
{
    // Neither branch goes through the formula interface of the cell, which is why a leading "="
    // remains text.
    if (const auto number = numberFromCellText(text))
        setNumber(row, column, *number);
    else
        setText(row, column, text);
}

void Sheet::setText(int row, int column, std::string_view text)
{
    try {
        const auto cell = cellAt(sheetOf(state_), row, column);
        // setString() stores the characters without interpreting them, so "007" keeps its zeros.
        Reference<css::text::XText>(cell, UNO_QUERY_THROW)->setString(ou(text));
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось записать ячейку " + where(row, column), e);
    }
}

void Sheet::setNumber(int row, int column, double value)
{
    try {
        // Only the value is written, no format: a number put into a cell formatted as a date is
        // read back by text() as a date.
        cellAt(sheetOf(state_), row, column)->setValue(value);
    } catch (const css::uno::Exception& e) {
        throw failure("Не удалось записать ячейку " + where(row, column), e);
    }
}

} // namespace quorin::office
