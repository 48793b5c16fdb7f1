#pragma once

#include "budget/BudgetRun.h"

namespace quorin::budget {

// The act's last blocks: the computed sum (kept as budgetComputedSum) and
// bed days with the intensive care, and in the mode "Принять" the invoice's
// figures beside them, the agreement lines, the plan tables while the act is
// clean, and the economist's signature line. The progress window closes and
// the main window comes back first.
void budgetActSummary(BudgetStage& stage);

} // namespace quorin::budget
