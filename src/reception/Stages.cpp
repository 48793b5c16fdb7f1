#include "reception/CostRun.h"
#include "reception/Reception.h"

namespace quorin::reception {

// The stages whose modules are not part of this version yet: each leaves one
// line in the act, so that a run still goes from its header to its end.
ReceptionStages ReceptionStages::standard()
{
    ReceptionStages s;
    s.licences = [](ReceptionContext& ctx) { writeSeamLine(ctx, "Проверка лицензий"); };
    s.packageChecks = [](ReceptionContext& ctx) {
        writeSeamLine(ctx, "Проверка пакета");
        return StageResult::Continue;
    };
    s.loadXmlRegistry = [](ReceptionContext& ctx, Half half) {
        writeSeamLine(ctx, half == Half::Local ? "Загрузка реестров XML (мест.)" : "Загрузка реестров XML (иног.)");
        return 0;
    };
    s.loadDbfLocalHalf = [](ReceptionContext& ctx) {
        writeSeamLine(ctx, "Загрузка данных (мест.)");
        return StageResult::Continue;
    };
    s.prepareDbfRegistry = [](ReceptionContext& ctx) { writeSeamLine(ctx, "Подготовка реестра к выгрузке в XML"); };
    s.checks = [](ReceptionContext& ctx, Half half) {
        writeSeamLine(ctx, half == Half::Local ? "Проверка ошибок (мест.)" : "Проверка ошибок (иног.)");
    };
    s.costRun = [](ReceptionContext& ctx, Half half, bool hasData) {
        CostStage stage = costStageOf(ctx);
        reception::costRun(stage, half, hasData);
    };
    s.finalSummary = [](ReceptionContext& ctx) { writeSeamLine(ctx, "Итоги акта"); };
    s.distribution = [](ReceptionContext& ctx) { writeSeamLine(ctx, "Распределение по СМО"); };
    return s;
}

CostStage costStageOf(ReceptionContext& ctx)
{
    return {.request = ctx.request,
            .run = ctx.run,
            .expertise = ctx.expertise(),
            .ui = ctx.ui,
            .act = ctx.act,
            .acts = ctx.dm.con1(),
            .actsDbOn = ctx.dm.actsDbOn,
            .reopenHospitalList = ctx.reopenHospitalList};
}

} // namespace quorin::reception
