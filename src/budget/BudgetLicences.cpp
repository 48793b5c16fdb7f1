#include "budget/BudgetLicences.h"

#include "checks/Licences.h"

namespace quorin::budget {

void listExpiringLicences(BudgetRun& run)
{
    auto& ctx = run.ctx;
    ctx.act.writeLines(checks::warnExpiringLicences(ctx.expertise(), ctx.request.curLpuId, ctx.request.stacType,
                                                    ctx.request.receptionDate, ctx.ui, checks::LicenceKind::Budget));
}

} // namespace quorin::budget
