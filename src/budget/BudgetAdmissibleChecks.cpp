#include "budget/BudgetAdmissibleChecks.h"

#include "budget/CheckRules.h"
#include "budget/ErrorSection.h"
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

void clearCase(common::CheckState& checks)
{
    checks.caseMessage.clear();
    checks.caseBlockingError = checks.caseSoftError = checks.caseFormError = false;
}

// A listed case's row, with its sum from the register in the mode "Принять".
void listCase(BudgetRun& run, const ErrorSectionTitles& titles, const db::Row& row)
{
    auto& state = run.state;
    const std::string nomib = nomibText(row);
    const std::string family = common::trimText(row["FAMILY"].textOr(""));
    state.registerSumText.clear();
    if (run.ctx.request.mode == common::Mode::Accept) {
        state.registerSumText = registerSumOfCase(registerRows(run), nomib, family);
        if (!state.registerSumText.empty())
            state.sectionSum += registerSumValue(state.registerSumText);
    }
    writeErrorCase(run, titles, nomib, family, run.ctx.run.checks.caseMessage);
}

void stepRow(BudgetRun& run)
{
    run.ctx.ui.stepProgress();
    run.ctx.ui.processMessages();
}

// Pass 1: budget cases with admissible findings only. A case the checks
// refused is not listed, whatever this pass finds of it.
void admissibleErrors(BudgetRun& run)
{
    auto& ctx = run.ctx;
    auto& checks = ctx.run.checks;
    for (const db::Row& row : run.state.checkRows) {
        clearCase(checks);
        const std::int32_t id = caseId(row);
        const RuleContext context{ctx.request.stacType, run.state.licenceProfilesRepeated,
                                  run.state.mainStayCases.contains(id), false, ctx.request.dPP};
        Findings findings;
        if (row["OPLAT"].intOr(0) == 2)
            budgetStayRules(row, RuleSet::Admissible, context, findings);
        stayDateRules(row, context, findings);
        checks.caseMessage = findings.message;
        checks.caseBlockingError = findings.blocking;
        checks.caseSoftError = findings.soft;
        if (!checks.caseBlockingError && checks.caseSoftError && !run.state.blockedCases.contains(id))
            listCase(run, kAdmissibleSection, row);
        stepRow(run);
    }
    if (const auto sum = closeErrorSection(run, kAdmissibleSection))
        run.state.totals.admissibleErrSum = *sum;
}

// Pass 2: ward stays misnumbered in the hospital's case entry, whatever
// their payment kind.
void entryErrors(BudgetRun& run)
{
    auto& ctx = run.ctx;
    auto& checks = ctx.run.checks;
    for (const db::Row& row : run.state.checkRows) {
        clearCase(checks);
        if (row["OSH1"].textOr("") == "1")
            checks.caseMessage = "Невозм.ном.МТЛ.";
        else if (row["OSH37"].textOr("") == "1")
            checks.caseMessage = "Наруш.нумер.МТЛов.";
        checks.caseFormError = !checks.caseMessage.empty();
        if (checks.caseFormError)
            listCase(run, kEntrySection, row);
        stepRow(run);
    }
    if (const auto sum = closeErrorSection(run, kEntrySection))
        run.state.totals.entryErrSum = *sum;
}

} // namespace

void budgetAdmissibleChecks(BudgetRun& run)
{
    auto& ctx = run.ctx;
    const int rows = static_cast<int>(run.state.checkRows.size());
    ctx.ui.setProgressText("Проверка допустимых ошибок...");
    ctx.ui.setProgressMax(rows);
    ctx.ui.setProgressPosition(0);
    resetErrorSection(run.state);
    admissibleErrors(run);
    ctx.ui.setProgressPosition(0);
    entryErrors(run);

    const auto& totals = run.state.totals;
    if (ctx.request.mode == common::Mode::Accept)
        ctx.act.writeLine("Всего по некорректным данным : " +
                          generalNumberText(totals.blockingErrSum + totals.admissibleErrSum + totals.entryErrSum));

    ctx.expertise().commit();
    if (ctx.reopenHospitalList)
        ctx.reopenHospitalList();
    const DateTime end = ctx.request.dPP;
    run.state.reportMonthStart = DateTime::fromDate(end.year(), end.month(), 1);
}

} // namespace quorin::budget
