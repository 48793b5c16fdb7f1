#pragma once

#include "budget/BudgetRun.h"

namespace quorin::budget {

// The checks: every ward stay of the run's registry through the checking
// procedure and the budget rules. A row with a blocking finding goes into
// the act's blocking section (with the register's sum of its case in the mode
// "Принять") and its case is deleted from STACION and MTL; blocking sticks to
// a case for its later rows. Cases without a budget ward stay are passed
// over. The procedure's rows stay in the state for the admissible-error
// checks; the deletions are committed by them. An error ends the checks at
// its row and the act says so; a stop (common::RunAborted) ends the run.
void budgetChecks(BudgetCheckStage& stage);

} // namespace quorin::budget
