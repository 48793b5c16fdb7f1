/*
 * Closes the act by setting the invoice's figures against the computed ones. budgetActSummary
 * rounds the computed sum first, since both the summary and the agreement lines read it from the
 * shared totals. The clean flag, which earlier stages may already have lowered, then decides
 * whether the plan tables are written.
 */
#include "budget/BudgetActSummary.h"

#include "budget/BudgetPlanTables.h"
#include "common/MoneyUtils.h"
#include "common/Rounding.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

namespace quorin::budget {

namespace {

// Whole kopecks, the rest cut off.
std::int64_t cutKopecks(Money amount)
{
    // The raw value counts hundredths of a kopeck: 123456 gives 1234 kopecks. The division cuts
    // toward zero, for negative amounts too.
    return amount.raw() / 100;
}

// The summary, its colons in column 24.
std::vector<std::string> summaryLines(const BudgetTotals& t, Money intensiveCost, bool accepting)
{
    using common::formatMoney;
    std::vector<std::string> out = {""};
    if (accepting)
        out.push_back("         Сумма по счету: " + formatMoney(t.budgetInvoiceSum));
    out.push_back("      Сумма по расчетам: " + formatMoney(t.budgetComputedSum));
    out.push_back("  В т.ч. по инт.терапии: " + formatMoney(intensiveCost));
    if (accepting) {
        // The invoice comes first in both differences, so a positive figure means the hospital
        // claimed more than was computed.
        out.push_back("       Разница в суммах: " +
                      formatMoney(common::roundKopecksHalfAwayFromZero(t.budgetInvoiceSum - t.budgetComputedSum)));
        out.push_back("    Койко-дней по счету: " + std::to_string(t.budgetInvoiceBedDays));
    }
    out.push_back(" Койко-дней по расчетам: " + std::to_string(t.budgetComputedBedDays));
    out.push_back("  В т.ч. по инт.терапии: " + std::to_string(t.budgetIntensiveDays));
    if (accepting)
        out.push_back("   Разница в койко-днях: " + std::to_string(t.budgetInvoiceBedDays - t.budgetComputedBedDays));
    out.push_back("");
    return out;
}

// The agreement lines; a disagreement keeps the plan tables out.
std::vector<std::string> agreementLines(const BudgetTotals& t, bool& actClean)
{
    std::vector<std::string> out;
    // Fractions of a kopeck in the invoice cause no disagreement here: 100.0099 and 100.00 both
    // give 10000.
    if (cutKopecks(t.budgetInvoiceSum) == cutKopecks(t.budgetComputedSum)) {
        out.push_back("Суммы предоставленные ЛПУ и посчитанные МИАЦ сошлись.");
    } else {
        // The flag is only ever lowered here, so matching figures do not restore an act that
        // earlier checks marked.
        actClean = false;
        out.push_back("Суммы предоставленные ЛПУ и посчитанные МИАЦ не сошлись.");
    }
    if (t.budgetInvoiceBedDays == t.budgetComputedBedDays) {
        out.push_back("Количество койко-дней предоставленное ЛПУ и посчитанное МИАЦ сошлось.");
    } else {
        actClean = false;
        out.push_back("Количество койко-дней предоставленное ЛПУ и посчитанное МИАЦ не сошлось.");
    }
    out.push_back("");
    return out;
}

} // namespace

void budgetActSummary(BudgetStage& stage)
{
    const auto& request = stage.request;
    auto& state = stage.state;
    auto& totals = state.totals;
    auto& act = stage.act;
    // The rounded sum goes into its own field and the unrounded total stays as it was.
    totals.budgetComputedSum = common::roundKopecksHalfAwayFromZero(totals.budgetComputedTotal);
    const Money intensiveCost = common::roundKopecksHalfAwayFromZero(totals.budgetIntensiveCost);
    // A run that computed nothing gets no plan tables, even when the invoice is zero too and the
    // sums agree.
    if (totals.budgetComputedSum == Money())
        state.budgetActClean = false;
    stage.ui.closeProgress();
    stage.ui.restoreMainWindow();

    const bool accepting = request.mode == common::Mode::Accept;
    act.writeLines(summaryLines(totals, intensiveCost, accepting));
    // In the other modes the act ends with the summary, without agreement lines or signature.
    if (!accepting)
        return;
    act.writeLines(agreementLines(totals, state.budgetActClean));
    // Must follow agreementLines, which may just have lowered the flag. The plan figures are read
    // only when they will be printed.
    if (state.budgetActClean) {
        const PlanFigures figures = readPlanFigures(stage.expertise, request.curLpuId, request.stacType, request.dPS,
                                                    state.repnPlanLocal, totals.budgetInvoiceSum);
        act.writeLines(planTables(request.dPS, figures));
        act.writeLine("");
    }
    act.writeLine("Подпись экономиста:");
}

} // namespace quorin::budget
