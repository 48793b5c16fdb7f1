/*
 * Ties the stages of a budget run to the functions that do the work. Each entry of the standard
 * table takes the whole run, cuts from it the part its function needs and calls the function with
 * that part. The parts refer to the run's own state, so what one stage changes the next one sees,
 * and a part must not outlive the run.
 */
#include "budget/BudgetActSummary.h"
#include "budget/BudgetAdmissibleChecks.h"
#include "budget/BudgetChecks.h"
#include "budget/BudgetCost.h"
#include "budget/BudgetDbfTables.h"
#include "budget/BudgetLicences.h"
#include "budget/BudgetLoad.h"
#include "budget/BudgetPackageChecks.h"
#include "budget/BudgetReconciliation.h"
#include "budget/BudgetRegisters.h"
#include "budget/BudgetRun.h"

#include "reception/RunOffice.h"

namespace quorin::budget {

namespace {

std::function<dbf::LocalSql&()> packageOf(reception::ReceptionContext& ctx)
{
    // The package is asked for at the call, not when the part is built; the context is captured by
    // reference and must outlive the function.
    return [&ctx]() -> dbf::LocalSql& { return budgetPackage(ctx); };
}

// The stage called with its part of the run, built when it is called.
template <class Part, class Stage>
auto withPart(Part (*partOf)(BudgetRun&), Stage stage)
{
    return [partOf, stage](BudgetRun& run) {
        // A named object, since a stage may take its part by non-const reference, to which a
        // temporary would not bind.
        Part part = partOf(run);
        return stage(part);
    };
}

} // namespace

BudgetStages BudgetStages::standard()
{
    BudgetStages s;
    s.expiringLicences = withPart(budgetStageOf, listExpiringLicences);
    s.dbfCheckTables = withPart(packageTablesStageOf, budgetDbfCheckTables);
    s.load = withPart(loadStageOf, loadBudgetPackage);
    s.checks = withPart(checkStageOf, budgetChecks);
    s.admissibleChecks = withPart(checkStageOf, budgetAdmissibleChecks);
    s.costRun = withPart(budgetStageOf, budgetCostStage);
    s.reconciliation = withPart(checkStageOf, budgetReconciliation);
    // withPart returns what the stage returns, so the StageResult of the registers reaches the
    // run.
    s.registers = withPart(registersStageOf, [](BudgetRegistersStage& stage) { return budgetRegisters(stage); });
    s.actSummary = withPart(budgetStageOf, budgetActSummary);
    return s;
}

BudgetStage budgetStageOf(BudgetRun& run)
{
    auto& ctx = run.ctx;
    return {.request = ctx.request,
            .expertise = ctx.expertise(),
            .ui = ctx.ui,
            .act = ctx.act,
            .exchange = ctx.run.exchange,
            .state = run.state};
}

BudgetPackageTablesStage packageTablesStageOf(BudgetRun& run)
{
    auto& ctx = run.ctx;
    // Built without budgetStageOf, whose call of ctx.expertise() would ask for the transaction
    // these tables do without.
    return {.request = ctx.request, .act = ctx.act, .state = run.state, .package = packageOf(ctx)};
}

BudgetLoadStage loadStageOf(BudgetRun& run)
{
    auto& ctx = run.ctx;
    // The base part comes first, then the members in the order the struct declares them.
    return {budgetStageOf(run), packageOf(ctx), ctx.now, ctx.dm.computerName, ctx.run.act.actFilePath,
            ctx.reopenHospitalList, ctx.runRecord};
}

BudgetCheckStage checkStageOf(BudgetRun& run)
{
    auto& ctx = run.ctx;
    return {budgetStageOf(run),
            ctx.run.checks,
            [&ctx](const std::filesystem::path& path) -> office::Workbook& {
                return reception::openRunWorkbook(ctx, path);
            },
            [&ctx](office::Workbook& book) { reception::closeWorkbook(ctx, book); },
            ctx.workbooks,
            ctx.dm.versionLine,
            ctx.reopenHospitalList};
}

BudgetRegistersStage registersStageOf(BudgetRun& run)
{
    auto& ctx = run.ctx;
    return {budgetStageOf(run), ctx.dm.excelTemplateDir, ctx.iniFile};
}

} // namespace quorin::budget
