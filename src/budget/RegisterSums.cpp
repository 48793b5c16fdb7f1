/*
 * Reads the register sheet into rows of three texts and finds a case's sum among them. The rows
 * are kept in the run's BudgetState after the first read, so later calls no longer need the
 * workbook. Both look-ups scan the rows from the top, stop at the total row and give the sum as
 * text, empty when nothing matches; registerSumValue turns such a text into a number.
 */
#include "budget/RegisterSums.h"

#include "budget/BudgetRun.h"
#include "common/TextUtils.h"
#include "platform/office/CellRange.h"
#include "platform/office/CellText.h"
#include "platform/office/Workbook.h"
#include "platform/text/Case.h"

#include <stdexcept>

namespace quorin::budget {

namespace {

constexpr int kFirstRow = 7;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The register's total row ends every look-up.
bool isTotalRow(const RegisterRow& row)
{
    // Only C is asked, so a subtotal, marked in B, does not end the scan by that mark. "Итого"
    // counts as well.
    return contains(text::upperCase(common::trimText(row.c)), "ИТОГО");
}

} // namespace

const std::vector<RegisterRow>& registerRows(BudgetState& state)
{
    if (state.registerRows)
        return *state.registerRows;
    if (!state.registerWorkbook)
        throw std::logic_error("Книга реестра не открыта");
    const office::Sheet sheet = state.registerWorkbook->activeSheet();
    std::vector<RegisterRow> rows;
    // Columns 2 to 14 are B to N, so cells 0, 1 and 12 are B, C and N. A sheet ending above row 7
    // gives an empty list, which is cached too.
    if (const auto used = sheet.usedRange(); used && used->lastRow >= kFirstRow)
        for (const auto& cells : sheet.texts(office::cellRange(kFirstRow, 2, used->lastRow, 14)))
            rows.push_back({cells[0], cells[1], cells[12]});
    state.registerRows = std::move(rows);
    return *state.registerRows;
}

std::string registerSumByStays(const std::vector<RegisterRow>& rows, std::string_view nomib,
                               std::string_view family, long long kol)
{
    if (kol == 1)
        return registerSumOfCase(rows, nomib, family);
    if (kol < 2)
        return {};
    // The subtotal is looked for below the case's own rows only: a namesake
    // listed earlier ("ЗАЙЦЕВА" before "ЗАЙЦЕВ") has a subtotal whose C holds
    // the surname too.
    bool caseSeen = false;
    for (const RegisterRow& row : rows) {
        if (isTotalRow(row))
            break;
        const std::string b = common::trimText(row.b);
        if (b.empty())
            continue;
        if (!caseSeen) {
            // This row only opens the case; its own N is not the sum of several stays.
            caseSeen = b == nomib && contains(row.c, family);
            continue;
        }
        if (contains(row.b, "ИТОГО")) {
            // A subtotal with another surname or an empty N is passed over.
            if (contains(row.c, family) && !row.n.empty())
                return row.n;
        } else if (b != nomib) {
            // Another case begins: this one's subtotal is missing, and a
            // namesake's further down is not its own.
            return {};
        }
    }
    return {};
}

std::string registerSumOfCase(const std::vector<RegisterRow>& rows, std::string_view nomib,
                              std::string_view family)
{
    for (const RegisterRow& row : rows) {
        if (isTotalRow(row))
            break;
        const std::string b = common::trimText(row.b);
        // An empty B is ruled out first, so an empty nomib matches no row.
        if (!b.empty() && b == nomib && contains(row.c, family) && !row.n.empty())
            return row.n;
    }
    return {};
}

std::string notInRegisterLine(std::size_t cases)
{
    return "Случаев, не найденных в реестре ЛПУ: " + std::to_string(cases);
}

double registerSumValue(std::string_view text)
{
    const std::string trimmed = common::trimText(text);
    if (const auto value = office::numberFromCellText(trimmed))
        return *value;
    throw std::invalid_argument("«" + trimmed + "» не является числом");
}

} // namespace quorin::budget
