#pragma once

#include "budget/BudgetRun.h"

namespace quorin::budget {

// After the checks, over their rows again: the admissible-error section (budget
// cases whose only findings are admissible), the case-entry section (stays
// numbered wrongly), in the mode "Принять" the total of incorrect data; then
// the plain commit that makes the checks' deletions durable, and the first
// day of the report's month for the cost run.
void budgetAdmissibleChecks(BudgetCheckStage& stage);

} // namespace quorin::budget
