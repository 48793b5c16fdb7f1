#include "budget/BudgetActSummary.h"
#include "budget/BudgetAdmissibleChecks.h"
#include "budget/BudgetChecks.h"
#include "budget/BudgetCost.h"
#include "budget/BudgetDbfTables.h"
#include "budget/BudgetLicences.h"
#include "budget/BudgetLoad.h"
#include "budget/BudgetReconciliation.h"
#include "budget/BudgetRegisters.h"
#include "budget/BudgetRun.h"

namespace quorin::budget {

BudgetStages BudgetStages::standard()
{
    BudgetStages s;
    s.expiringLicences = listExpiringLicences;
    s.dbfCheckTables = budgetDbfCheckTables;
    s.load = loadBudgetPackage;
    s.checks = budgetChecks;
    s.admissibleChecks = budgetAdmissibleChecks;
    s.costRun = budgetCostStage;
    s.reconciliation = budgetReconciliation;
    s.registers = [](BudgetRun& run) { return budgetRegisters(run); };
    s.actSummary = budgetActSummary;
    return s;
}

} // namespace quorin::budget
