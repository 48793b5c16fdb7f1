#include "budget/BudgetActSummary.h"
#include "budget/BudgetAdmissibleChecks.h"
#include "budget/BudgetChecks.h"
#include "budget/BudgetCost.h"
#include "budget/BudgetReconciliation.h"
#include "budget/BudgetRegisters.h"
#include "budget/BudgetRun.h"

namespace quorin::budget {

namespace {

// A stage this version of the program does not carry out yet leaves one
// line in the act.
std::function<void(BudgetRun&)> seam(std::string name)
{
    return [name = std::move(name)](BudgetRun& run) { reception::writeSeamLine(run.ctx, name); };
}

} // namespace

BudgetStages BudgetStages::standard()
{
    BudgetStages s;
    s.expiringLicences = seam("Заканчивающиеся лицензии");
    s.dbfCheckTables = seam("Двойные записи и пересечения сроков госпитализации");
    s.load = seam("Загрузка данных");
    s.checks = budgetChecks;
    s.admissibleChecks = budgetAdmissibleChecks;
    s.costRun = budgetCostStage;
    s.reconciliation = budgetReconciliation;
    s.registers = [](BudgetRun& run) { return budgetRegisters(run); };
    s.actSummary = budgetActSummary;
    return s;
}

} // namespace quorin::budget
