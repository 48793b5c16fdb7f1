#include "budget/BudgetActSummary.h"
#include "budget/BudgetDbfTables.h"
#include "budget/BudgetLicences.h"
#include "budget/BudgetLoad.h"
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
    s.expiringLicences = listExpiringLicences;
    s.dbfCheckTables = budgetDbfCheckTables;
    s.load = loadBudgetPackage;
    s.checks = seam("Проверка ошибок");
    s.admissibleChecks = seam("Проверка допустимых ошибок");
    s.costRun = seam("Расчет стоимости лечения");
    s.reconciliation = seam("Поиск разницы в суммах");
    s.registers = [](BudgetRun& run) { return budgetRegisters(run); };
    s.actSummary = budgetActSummary;
    return s;
}

} // namespace quorin::budget
