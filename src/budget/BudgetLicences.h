#pragma once

#include "budget/BudgetRun.h"

namespace quorin::budget {

// The hospital's licences of kinds 2 and 3 for the run's hospital type that
// end within 30 days of the reception date: their lines in the act, then a
// message box and a beep. Nothing when there are none.
void listExpiringLicences(BudgetStage& stage);

} // namespace quorin::budget
