/*
 * Writes the act's bordered table of cases with errors and adds up the hospital's sums for them. A
 * blocking row opens the section if needed, has its sum looked up among the rows RegisterSums took
 * from the workbook, and goes through writeErrorCase, which adds that sum to the section's. The
 * started flag, the running sum and the looked-up text live in BudgetState, so the calls have an
 * order: start, cases with their later stays, close. Closing prints the total or the nothing-found
 * line and leaves the state ready for the next section.
 */
#include "budget/BudgetErrorSection.h"

#include "common/ActTable.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/office/OfficeError.h"
#include "platform/office/Sheet.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <charconv>
#include <stdexcept>

namespace quorin::budget {

namespace {

// The columns of 15, 20, 10 and 65 characters make 110, and the five bars bring a line to 115.
constexpr std::size_t kWidth = 115;
constexpr std::size_t kSlice = 65;
// The total line has a cell of 36 (the first two columns and the bar between them, 15 + 1 + 20), a
// cell of 10 and three bars: 49.
constexpr std::size_t kTotalWidth = 49;
constexpr int kFirstRow = 7;
constexpr int kColumnB = 2;
constexpr int kColumnC = 3;
constexpr int kColumnN = 14;

const std::string kBlank(15 + 1 + 20 + 1 + 10, ' ');

std::string head()
{
    return "|" + common::rightAligned("Ист.бол.", 15) + "|" + common::rightAligned("Фамилия", 20) + "|" +
           common::rightAligned("Сумма", 10) + "|Ошибка:" + std::string(58, ' ') + "|";
}

// The text padded with blanks on the right to `width` characters.
std::string leftAligned(std::string_view text, std::size_t width)
{
    std::string out(text);
    const std::size_t length = text::characterCount(text);
    if (length < width)
        out.append(width - length, ' ');
    return out;
}

// The message in slices of 65 characters, the last padded; an empty message
// is one blank slice.
std::vector<std::string> slices(std::string_view message)
{
    std::vector<std::string> out;
    const auto characters = text::characters(message);
    // The test for an empty result makes the loop run once for an empty message, so callers may
    // take slice 0 without a check. 130 characters give two slices (from 0 and 65), 131 give
    // three.
    for (std::size_t at = 0; at < characters.size() || out.empty(); at += kSlice) {
        std::string slice;
        for (std::size_t i = at; i < characters.size() && i < at + kSlice; ++i)
            slice += characters[i];
        out.push_back(leftAligned(slice, kSlice));
    }
    return out;
}

std::string continuation(std::string_view slice)
{
    return "|" + std::string(15, ' ') + "|" + std::string(20, ' ') + "|" + std::string(10, ' ') + "|" +
           std::string(slice) + "|";
}

// A sum of the workbook: a decimal number with a point, as its cells read.
double sumValue(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use: "1234,50" ends at the comma, short of
    // the end, and is refused rather than read as 1234.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        throw std::runtime_error("Сумма \"" + text + "\" в реестре ЛПУ не является числом.");
    return value;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool totalsRow(std::string_view columnC)
{
    return contains(text::upperCase(common::trimText(columnC)), "ИТОГО");
}

} // namespace

RegisterSums::RegisterSums(const office::Sheet& sheet)
{
    const auto used = sheet.usedRange();
    if (!used || used->lastRow < kFirstRow)
        return;
    // Row 7 may be the totals row already; a failure to read it counts as
    // not being that row.
    std::string c7;
    try {
        c7 = sheet.text(kFirstRow, kColumnC);
    } catch (const office::OfficeError&) {
    }
    const auto cells = sheet.texts(office::cellRange(kFirstRow, kColumnB, used->lastRow, kColumnN));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& r = cells[i];
        // The block starts at column B, so C is cell 1 and N is cell 12 of a row. Row 7 takes its
        // C from the separate read above.
        Row row{r[0], i == 0 ? c7 : r[kColumnC - kColumnB], r[kColumnN - kColumnB]};
        if (totalsRow(row.c))
            break;
        rows_.push_back(std::move(row));
    }
}

std::string RegisterSums::blockingSum(std::string_view nomib, std::string_view family, int kol) const
{
    for (const Row& row : rows_) {
        const std::string b = common::trimText(row.b);
        if (b.empty())
            continue;
        const bool match = kol == 1 ? contains(row.c, family) && b == nomib
                                    : kol >= 2 && contains(row.b, "ИТОГО") && contains(row.c, family);
        // A match with an empty column N does not end the search; a later matching row may still
        // give the sum.
        if (match && !row.n.empty())
            return row.n;
    }
    return {};
}

void startErrorSection(BudgetRun& run, std::string_view heading)
{
    auto& state = run.state;
    if (state.sectionStarted)
        return;
    state.sectionStarted = true;
    state.budgetActClean = false;
    run.ctx.act.writeLines({std::string(heading), common::actRuler(kWidth), head(), common::actRuler(kWidth)});
}

void writeErrorCase(BudgetRun& run, std::string_view nomib, std::string_view family, std::string_view message)
{
    auto& state = run.state;
    const std::string sum = common::trimText(state.registerSumText);
    const auto parts = slices(message);
    std::vector<std::string> lines = {"|" + common::rightAligned(nomib, 15) + "|" +
                                      common::rightAligned(common::trimText(family), 20) + "|" +
                                      common::rightAligned(sum, 10) + "|" + parts[0] + "|"};
    for (std::size_t i = 1; i < parts.size(); ++i)
        lines.push_back(continuation(parts[i]));
    run.ctx.act.writeLines(lines);
    // The lines are already in the act when the sum is converted, so a text that is no number
    // throws after the case was written. A blank sum adds nothing.
    if (!sum.empty())
        state.sectionSum += sumValue(sum);
}

void writeErrorLaterStay(BudgetRun& run, std::string_view message)
{
    std::vector<std::string> lines = {continuation(leftAligned("Следующий МТЛ:", kSlice))};
    for (const std::string& part : slices(message))
        lines.push_back(continuation(part));
    run.ctx.act.writeLines(lines);
}

std::optional<double> closeErrorSection(BudgetRun& run, std::string_view noneLine)
{
    auto& state = run.state;
    std::optional<double> total;
    if (state.sectionStarted) {
        run.ctx.act.writeLines({common::actRuler(kWidth),
                                "|" + common::rightAligned("ИТОГО СУММА ", 36) + "|" +
                                    common::rightAligned(generalNumberText(state.sectionSum), 10) + "|",
                                common::actRuler(kTotalWidth)});
        // Copied before the reset below, which sets the running sum back to 0.
        total = state.sectionSum;
    } else {
        run.ctx.act.writeLine(std::string(noneLine));
    }
    resetErrorSection(state);
    return total;
}

void resetErrorSection(BudgetState& state)
{
    state.sectionStarted = false;
    state.sectionSum = 0;
}

void writeBlockingRow(BudgetRun& run, const BlockingRow& row, const RegisterSums* register_)
{
    startErrorSection(run, "Обнаружены ошибки, по которым прием реестра пролеченных больных не возможен:");
    // A later row of a case leaves before the look-up, so the case's sum enters the section total
    // once, with its first row.
    if (!row.firstOfCase) {
        writeErrorLaterStay(run, row.message);
        return;
    }
    run.state.registerSumText =
        register_ ? register_->blockingSum(row.nomib, common::trimText(row.family), row.kol) : std::string();
    writeErrorCase(run, row.nomib, row.family, row.message);
}

void closeBlockingSection(BudgetRun& run)
{
    if (const auto total =
            closeErrorSection(run, "Ошибки, по которым прием реестра пролеченных больных не возможен не обнаружены."))
        run.ctx.run.act.actTotals.blockingErrSum = *total;
}

} // namespace quorin::budget
