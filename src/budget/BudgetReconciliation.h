#pragma once

namespace quorin::budget {

struct BudgetCheckStage;

// The budget run's reconciliation: stores the computed sum of the run's
// registry as its SUM_DBF (nothing when the registry row is missing), sets the
// invoice and computed sums of the act, and, when an accepted register made
// by this program version disagrees with the computed sum, writes the act
// section of the cases whose register sum differs; then totals the computed
// bed days. The register workbook is the one the run has open, else opened
// read-only, and is closed at the end of the section.
void budgetReconciliation(BudgetCheckStage& stage);

} // namespace quorin::budget
