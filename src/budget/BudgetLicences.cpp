/*
 * Runs the shared licence check for the run's hospital, type and reception date, and writes the
 * lines it returns into the act.
 */
#include "budget/BudgetLicences.h"

#include "checks/Licences.h"

namespace quorin::budget {

void listExpiringLicences(BudgetStage& stage)
{
    const auto& request = stage.request;
    stage.act.writeLines(checks::warnExpiringLicences(stage.expertise, request.curLpuId, request.stacType,
                                                      request.receptionDate, stage.ui, checks::LicenceKind::Budget));
}

} // namespace quorin::budget
