#include "reception/DbfLoad.h"
#include "reception/Distribution.h"
#include "reception/PackageChecks.h"
#include "reception/Reception.h"

namespace quorin::reception {

// The stages whose modules are not part of this version yet leave one line
// in the act each, so that a run still goes from its header to its end.
ReceptionStages ReceptionStages::standard()
{
    ReceptionStages s;
    s.licences = checkLicences;
    s.packageChecks = reception::packageChecks;
    s.loadXmlRegistry = [](ReceptionContext& ctx, Half half) {
        writeSeamLine(ctx, half == Half::Local ? "Загрузка реестров XML (мест.)" : "Загрузка реестров XML (иног.)");
        return 0;
    };
    s.loadDbfLocalHalf = reception::loadDbfLocalHalf;
    s.prepareDbfRegistry = reception::prepareDbfRegistry;
    s.checks = [](ReceptionContext& ctx, Half half) {
        writeSeamLine(ctx, half == Half::Local ? "Проверка ошибок (мест.)" : "Проверка ошибок (иног.)");
    };
    s.costRun = [](ReceptionContext& ctx, Half half, bool) {
        writeSeamLine(ctx, half == Half::Local ? "Расчет стоимости лечения (мест.)" : "Расчет стоимости лечения (иног.)");
    };
    s.finalSummary = [](ReceptionContext& ctx) { writeSeamLine(ctx, "Итоги акта"); };
    s.distribution = [](ReceptionContext& ctx) {
        // The packages for the insurers are not built yet; the tail is.
        writeSeamLine(ctx, "Выгрузка реестров для СМО");
        finishDistribution(ctx.request, ctx.run.exchange, ctx.run.act, ctx.ibtr, ctx.ui);
    };
    return s;
}

} // namespace quorin::reception
