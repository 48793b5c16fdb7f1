/*
 * Goes twice more over the rows the checks left in memory, writing one act section per pass:
 * admissible findings, then wrong stay numbering. Both passes put a row's finding into the shared
 * case state, and listCase turns it into act lines and adds to the section's sum. Closing a
 * section yields the total that the line on incorrect data adds up, so that line comes after both
 * passes. The commit follows the last section.
 */
#include "budget/BudgetAdmissibleChecks.h"

#include "budget/BudgetDbfTables.h"
#include "budget/CheckRules.h"
#include "budget/ErrorSection.h"
#include "checks/FindingTexts.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"

namespace quorin::budget {

namespace {

std::int32_t caseId(const db::Row& row)
{
    return static_cast<std::int32_t>(row["ID_ILL"].toInt());
}

// Runs before each row, so that a row without findings does not inherit the message or flags of
// the one before.
void clearCase(common::CheckState& checks)
{
    checks.caseMessage.clear();
    checks.caseBlockingError = checks.caseSoftError = checks.caseFormError = false;
}

// A listed ward stay's row, with its case's sum from the register in the
// mode "Принять": a case of several stays has its subtotal there. A case
// listed on several rows adds its sum to the section once.
void listCase(BudgetCheckStage& stage, const ErrorSectionTitles& titles, const db::Row& row)
{
    auto& state = stage.state;
    const std::string nomib = nomibText(row);
    const std::string family = caseNames(stage, row).family;
    // Cleared for every row, because outside the mode "Принять" nothing fills it and the last
    // case's sum would remain.
    state.registerSumText.clear();
    if (stage.request.mode == common::Mode::Accept) {
        const long long kol = row["KOL"].intOr(0);
        const auto& rows = registerRows(state);
        // KOL picks the lookup: with 2 or more the register is searched by the number of stays,
        // with 0, 1 or no value by the case alone.
        state.registerSumText =
            kol >= 2 ? registerSumByStays(rows, nomib, family, kol) : registerSumOfCase(rows, nomib, family);
        // No sum text means the register lacks the case; it is noted by its id and adds nothing to
        // the section.
        if (state.registerSumText.empty())
            state.sectionCasesNotInRegister.insert(caseId(row));
        else if (state.sectionCases.insert(caseId(row)).second)
            state.sectionSum += registerSumValue(state.registerSumText);
    }
    writeErrorCase(stage, titles, nomib, family, stage.checks.caseMessage);
}

void stepRow(BudgetCheckStage& stage)
{
    stage.ui.stepProgress();
    stage.ui.processMessages();
}

// Pass 1: budget cases with admissible findings only. A case the checks
// refused is not listed, whatever this pass finds of it.
void admissibleErrors(BudgetCheckStage& stage)
{
    // The rows were read before the checks deleted the refused cases, so those are still among
    // them; blockedCases keeps them out of this section.
    auto& state = stage.state;
    auto& checks = stage.checks;
    for (const db::Row& row : state.checkRows) {
        clearCase(checks);
        const std::int32_t id = caseId(row);
        const RuleContext context{stage.request.stacType, state.licenceProfilesRepeated,
                                  state.mainStayCases.contains(id), false, stage.request.dPP};
        Findings findings;
        // The stay rules apply to budget stays alone (OPLAT 2), the date rules to every row, so a
        // stay of another payment kind can be listed for its dates.
        if (row["OPLAT"].intOr(0) == 2)
            budgetStayRules(row, RuleSet::Admissible, context, findings);
        stayDateRules(row, context, findings);
        checks.caseMessage = findings.message;
        checks.caseBlockingError = findings.blocking;
        checks.caseSoftError = findings.soft;
        // A blocking finding made in this pass also keeps its row out, even when the row has
        // admissible findings as well.
        if (!checks.caseBlockingError && checks.caseSoftError && !state.blockedCases.contains(id))
            listCase(stage, kAdmissibleSection, row);
        stepRow(stage);
    }
    // Without a sum from the closed section the total keeps its earlier value.
    if (const auto sum = closeErrorSection(stage, kAdmissibleSection))
        state.totals.admissibleErrSum = *sum;
}

// Pass 2: ward stays misnumbered in the hospital's case entry, whatever
// their payment kind.
void entryErrors(BudgetCheckStage& stage)
{
    auto& checks = stage.checks;
    for (const db::Row& row : stage.state.checkRows) {
        clearCase(checks);
        // A row gets one message at most: with both marks set, the impossible number wins over the
        // numbering error.
        if (row["OSH1"].textOr("") == "1")
            checks.caseMessage = quorin::checks::kStayNumberImpossible;
        else if (row["OSH37"].textOr("") == "1")
            checks.caseMessage = quorin::checks::kStayNumbering;
        checks.caseFormError = !checks.caseMessage.empty();
        // blockedCases is not consulted here, so a refused case can appear in this section too.
        if (checks.caseFormError)
            listCase(stage, kEntrySection, row);
        stepRow(stage);
    }
    if (const auto sum = closeErrorSection(stage, kEntrySection))
        stage.state.totals.entryErrSum = *sum;
}

} // namespace

void budgetAdmissibleChecks(BudgetCheckStage& stage)
{
    auto& ui = stage.ui;
    auto& state = stage.state;
    const int rows = static_cast<int>(state.checkRows.size());
    ui.setProgressText("Проверка допустимых ошибок...");
    ui.setProgressMax(rows);
    ui.setProgressPosition(0);
    resetErrorSection(state);
    admissibleErrors(stage);
    // The second pass walks the same rows, so the gauge restarts under the same maximum.
    ui.setProgressPosition(0);
    entryErrors(stage);

    const auto& totals = state.totals;
    // The blocking sum comes from the earlier checks, the other two from the passes just finished.
    if (stage.request.mode == common::Mode::Accept)
        stage.act.writeLine("Всего по некорректным данным : " +
                            generalNumberText(totals.blockingErrSum + totals.admissibleErrSum + totals.entryErrSum));

    stage.expertise.commit();
    // The callback is optional and runs after the commit, when the deletions are already durable.
    if (stage.reopenHospitalList)
        stage.reopenHospitalList();
    const DateTime end = stage.request.dPP;
    // A period ending on 31.03 gives 01.03 of the same year.
    state.reportMonthStart = DateTime::fromDate(end.year(), end.month(), 1);
}

} // namespace quorin::budget
