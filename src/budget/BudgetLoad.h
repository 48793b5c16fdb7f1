#pragma once

#include "budget/BudgetRun.h"

namespace quorin::budget {

// The load: the run's one registry (REPORTS, payment kind 2, INOGOR "0") and
// every case of the selection in file order, with its ward stays (or the
// placeholder), leave periods, services and operations, then a plain commit.
// Each package file is read once. Sets curRepn, repnLocal, curIdIll and the
// state's repnPlanLocal; the registry's number is noted in the run's record and committed
// with the load. Writes nothing into the act. An error leaves the run with
// nothing of the load committed.
void loadBudgetPackage(BudgetLoadStage& stage);

} // namespace quorin::budget
