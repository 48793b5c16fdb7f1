/*
 * Checks that the invoice and registry workbooks of a package are present, then reads the invoiced
 * totals from them into the act's totals. readWorkbookTotals drives it: presence first, since the
 * later reads open sfakt and sreestr without testing for them, then the office start, the main
 * invoice, the registry total for attached day-care hospitals, and the optional supplements.
 * Faults in the invoice files gather in checks.packageFault with a file name and become a stop
 * only after the reading is over.
 */
#include "common/TextUtils.h"
#include "platform/office/CellRange.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/ui/Ui.h"
#include "reception/PackageChecks.h"
#include "reception/RunOffice.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::reception {

using common::StacType;

namespace {

constexpr int kRegistryFirstRow = 8;
constexpr int kRegistryLastRow = 15000;

// An open workbook of the registry folder and the name its errors give.
class ReportWorkbook {
public:
    ReportWorkbook(ReceptionContext& ctx, const fs::path& path) : ctx_(ctx), path_(path)
    {
        // If opening throws, the object was never built and its destructor does not run, so the
        // destructor can rely on workbook_ being set.
        try {
            workbook_ = &openRunWorkbook(ctx, path);
        } catch (const std::exception& e) {
            throw std::runtime_error("Не удалось открыть книгу " + path.string() + ": " + e.what());
        }
    }
    ~ReportWorkbook() { closeWorkbook(ctx_, *workbook_); }
    ReportWorkbook(const ReportWorkbook&) = delete;
    ReportWorkbook& operator=(const ReportWorkbook&) = delete;

    office::Sheet sheet() const { return workbook_->activeSheet(); }

    // The cell's text, trimmed.
    std::string text(int row, int column) const { return common::trimText(sheet().text(row, column)); }
    // Whether the upper-cased cell holds the word.
    bool holds(int row, int column, std::string_view word) const
    {
        return text::upperCase(text(row, column)).find(word) != std::string::npos;
    }
    // The cell as a number, 0 when empty; anything else is an error naming
    // the workbook and the cell.
    double number(int row, int column) const { return number(text(row, column), row, column); }
    double number(const std::string& trimmed, int row, int column) const
    {
        if (trimmed.empty())
            return 0;
        double value = 0;
        const char* end = trimmed.data() + trimmed.size();
        // from_chars ignores the locale and wants a point: "12.5" gives 12.5, while "12,5" stops
        // at the comma and is refused, as are trailing text, overflow, inf and nan.
        const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
        if (ec != std::errc() || ptr != end || !std::isfinite(value))
            throw std::runtime_error("В книге " + path_.string() + " ячейка (" + std::to_string(row) + ", " +
                                     std::to_string(column) + ") не число: " + trimmed);
        return value;
    }

private:
    ReceptionContext& ctx_;
    fs::path path_;
    office::Workbook* workbook_ = nullptr;
};

std::string ts(const ReceptionContext& ctx)
{
    return std::to_string(static_cast<int>(ctx.request.stacType));
}

std::optional<fs::path> inFolder(const ReceptionContext& ctx, const std::string& name)
{
    return os::findFileCaseInsensitive(ctx.request.folder, name);
}

bool attached(const ReceptionContext& ctx)
{
    const auto& hospital = ctx.request.hospital;
    return hospital && hospital->has("ATTACH") && (*hospital)["ATTACH"].intOr(0) == 1;
}

// Stops with this single line, without closing lines or the banner's insert. It returns to the
// caller, which has to return Stop itself.
void stopOnFormat(ReceptionContext& ctx, const std::string& line)
{
    FatalStop stop;
    stop.lines = {line};
    stop.closing.clear();
    stop.banner.insert = false;
    fatalStop(ctx, stop);
}

// Presence of the three workbooks (sfakt and sreestr stop the run).
StageResult checkPresence(ReceptionContext& ctx)
{
    // A missing profils alone does not stop the run: its absence is written to the act and the run
    // goes on.
    if (!writeMissingWorkbooks(ctx))
        return StageResult::Continue;
    ctx.run.checks.packageFault = true;
    FatalStop stop;
    stop.lines = {"", acceptMissingFilesLine};
    fatalStop(ctx, stop);
    return StageResult::Stop;
}

// The registry workbook's total of an attached day-care hospital: the row
// after "ИТОГО". False when the workbook has no such row.
bool readRegistryTotal(ReceptionContext& ctx)
{
    const ReportWorkbook book(ctx, *inFolder(ctx, "sreestr" + ts(ctx) + ".xls"));
    const auto labels =
        book.sheet().texts(office::cellRange(kRegistryFirstRow, 3, kRegistryLastRow, 3));
    // Starts one past the last row, so a sheet without the label fails the test below, and so does
    // a label found in row 15000 itself.
    int totalRow = kRegistryLastRow + 1;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (text::upperCase(common::trimText(labels[i][0])).find("ИТОГО") != std::string::npos) {
            // Index 0 is row 8, so a label at index 12 stands in row 20 and the total is taken
            // from row 21.
            totalRow = kRegistryFirstRow + static_cast<int>(i) + 1;
            break;
        }
    if (totalRow > kRegistryLastRow || book.text(totalRow, 14).empty())
        return false;
    const std::string deducted = book.text(totalRow, 17);
    // Column 17 is subtracted when filled: 1000 in column 15 and 50 in column 17 give 950. The
    // result replaces the sum read from sfakt.
    double sum = book.number(totalRow, 15);
    if (!deducted.empty())
        sum -= book.number(deducted, totalRow, 17);
    ctx.run.act.actTotals.workbookInvoiceSum = Money::fromDouble(sum);
    return true;
}

// One optional extra invoice file: its name suffix, the row where column 1 must hold "ВСЕГО", and
// the column of that row with the sum.
struct Supplement {
    const char* suffix;
    int row;
    int valueColumn;
};

// Order matters: the registry total overwrites the invoice sum, so it has to be read before the
// supplements add to it. faultyName ends up with the last faulty file, as a bad one does not end
// the loop.
StageResult readTotals(ReceptionContext& ctx, std::string& faultyName)
{
    auto& state = ctx.run.checks;
    auto& totals = ctx.run.act.actTotals;
    {
        const ReportWorkbook book(ctx, *inFolder(ctx, "sfakt" + ts(ctx) + ".xls"));
        state.packageFault = false;
        if (book.holds(17, 1, "ВСЕГО")) {
            totals.invoiceBedDays = static_cast<int>(std::llround(book.number(17, 3)));
            totals.workbookInvoiceSum = Money::fromDouble(book.number(17, 8));
        } else {
            state.packageFault = true;
            faultyName = "\\sfakt" + ts(ctx) + ".xls";
        }
    }
    const StacType type = ctx.request.stacType;
    if (type != StacType::RoundTheClock && attached(ctx) && totals.invoiceBedDays > 0 && !readRegistryTotal(ctx)) {
        stopOnFormat(ctx, "Неверный формат файла реестра sreestr" + ts(ctx) + ".xls" + "! Дальнейший прием невозможен.");
        return StageResult::Stop;
    }
    for (const Supplement& s : {Supplement{"_FF", 18, 9}, Supplement{"_ON", 17, 8}, Supplement{"_TF", 18, 9},
                                Supplement{"_TR", 17, 9}}) {
        const std::string name = "sfakt" + ts(ctx) + s.suffix + ".xls";
        const auto path = inFolder(ctx, name);
        if (!path)
            continue;
        const ReportWorkbook book(ctx, *path);
        if (!book.holds(s.row, 1, "ВСЕГО") || book.text(s.row, s.valueColumn).empty()) {
            state.packageFault = true;
            faultyName = "\\" + name;
            continue;
        }
        const Money value = Money::fromDouble(book.number(s.row, s.valueColumn));
        if (std::string_view(s.suffix) != "_ON") {
            totals.workbookInvoiceSum = totals.workbookInvoiceSum + value;
            continue;
        }
        // For an attached day-care hospital the _ON sum stays out of the invoice sum. With 1000 so
        // far, _FF 200 and _ON 50, round-the-clock gives 1250 and attached day-care 1200;
        // separatePartLocal is 50 in both.
        if (type == StacType::RoundTheClock || !attached(ctx))
            totals.workbookInvoiceSum = totals.workbookInvoiceSum + value;
        totals.separatePartLocal = value;
    }
    return StageResult::Continue;
}

} // namespace

bool writeMissingWorkbooks(ReceptionContext& ctx)
{
    bool required = false;
    for (const char* stem : {"sfakt", "sreestr", "profils"}) {
        const std::string name = stem + ts(ctx) + ".xls";
        if (inFolder(ctx, name))
            continue;
        ctx.act.writeLine("Отсутствует файл " + name);
        required = required || std::string_view(stem) != "profils";
    }
    return required;
}

bool holdsInvoiceWorkbook(const ReceptionContext& ctx)
{
    return inFolder(ctx, "sfakt" + ts(ctx) + ".xls").has_value();
}

StageResult readWorkbookTotals(ReceptionContext& ctx)
{
    if (checkPresence(ctx) == StageResult::Stop)
        return StageResult::Stop;
    std::string faultyName;
    try {
        // Only the accept mode has the office from its start.
        if (!ctx.office && ctx.startOffice)
            ctx.startOffice(ctx);
        if (readTotals(ctx, faultyName) == StageResult::Stop)
            return StageResult::Stop;
    } catch (const std::exception&) {
        // The act is closed before the exception leaves, whether the office start or the reading
        // of a cell failed.
        ctx.act.close();
        throw;
    }
    if (ctx.run.checks.packageFault) {
        stopOnFormat(ctx, "Неверный формат файла счет-фактуры " + faultyName + "! Дальнейший прием невозможен.");
        return StageResult::Stop;
    }
    if (ctx.request.minimiseDuringRun)
        ctx.ui.minimiseMainWindow();
    return StageResult::Continue;
}

} // namespace quorin::reception
