/*
 * Builds the table of functions a reception run calls for its stages. Functions that fit a slot
 * are stored directly; the others are wrapped in lambdas that pick from the context what the
 * lower-level code needs and call it. The stage lambdas capture nothing, so the table itself holds
 * no state of a run and everything passes through the context given to each call.
 */
#include "reception/CasesLeftOut.h"
#include "reception/CheckStage.h"
#include "reception/CostRun.h"
#include "reception/DbfLoad.h"
#include "reception/Distribution.h"
#include "reception/FinalAct.h"
#include "reception/PackageChecks.h"
#include "reception/Reception.h"

#include "exchange/RegistryOutput.h"
#include "exchange/XmlImport.h"

namespace quorin::reception {

// The stages as the program has them.
ReceptionStages ReceptionStages::standard()
{
    ReceptionStages s;
    s.licences = checkLicences;
    s.packageChecks = reception::packageChecks;
    s.loadXmlRegistry = [](ReceptionContext& ctx, Half half) {
        auto& exchange = ctx.run.exchange;
        // A copy of the half's number; this stage does not write it back itself, the caller gets
        // it as the return value.
        std::int32_t repn = half == Half::Local ? exchange.repnLocal : exchange.repnInog;
        // Without a database there is nothing to load into, and no half to load.
        const auto& registries = half == Half::Local ? exchange.repnsLocal : exchange.repnsInog;
        // Both conditions must hold to skip: a half that already has registry numbers still goes
        // through the import without a transaction. When skipped, the number goes back as it was
        // and the act gets no lines.
        if (!ctx.ibtr && registries.empty())
            return repn;
        exchange::XmlImport import{ctx.request, exchange, ctx.run.act, ctx.expertise(), ctx.ui,
                                   [&ctx](const std::vector<std::string>& lines) { ctx.act.writeLines(lines); }};
        import.acts = ctx.dm.con1();
        import.actsDbOn = ctx.dm.actsDbOn;
        import.computerName = ctx.dm.computerName;
        import.runRecord = ctx.runRecord;
        import.loadingPatient = &ctx.loadingPatient;
        exchange::loadXmlRegistry(import, half == Half::Local ? exchange::PopulationHalf::Local
                                                              : exchange::PopulationHalf::Inog,
                                  repn);
        writeCasesLeftOut(ctx.act, half, exchange.casesLeftOut);
        return repn;
    };
    s.loadDbfLocalHalf = reception::loadDbfLocalHalf;
    s.prepareDbfRegistry = reception::prepareDbfRegistry;
    s.checks = [](ReceptionContext& ctx, Half half) {
        CheckStage stage = checkStageOf(ctx);
        checkHalf(stage, half);
    };
    s.costRun = [](ReceptionContext& ctx, Half half, bool hasData) {
        CostStage stage = costStageOf(ctx);
        reception::costRun(stage, half, hasData);
    };
    s.finalSummary = [](ReceptionContext& ctx) {
        FinalActStage stage{.request = ctx.request,
                            .totals = ctx.run.act.actTotals,
                            .exchange = ctx.run.exchange,
                            .repeatCaseErrors = ctx.run.checks.repeatRejected,
                            .expertise = ctx.expertise(),
                            .ui = ctx.ui,
                            .act = ctx.act};
        writeFinalAct(stage);
    };
    s.distribution = [](ReceptionContext& ctx) {
        exchange::RegistryOutput output{ctx.request, ctx.run.exchange, ctx.ui};
        // The pointer itself is handed over, null on a run without a transaction; the final act
        // goes through ctx.expertise() instead.
        output.expertise = ctx.ibtr;
        output.acts = ctx.dm.con1();
        output.actsDbOn = ctx.dm.actsDbOn;
        output.calcVersions = ctx.run.act.calcVersions;
        distributeRegistries(output);
        tellSanctionsWithoutActs(output, ctx.act);
        finishDistribution(ctx.request, ctx.run.exchange, ctx.run.act, ctx.ibtr, ctx.runRecord, ctx.ui);
    };
    return s;
}

CostStage costStageOf(ReceptionContext& ctx)
{
    // Designated initialisers have to follow the order in which CostStage declares its fields, so
    // a new field goes in at its declared place.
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
