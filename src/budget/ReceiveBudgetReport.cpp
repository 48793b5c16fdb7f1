#include "budget/BedDays.h"
#include "budget/BudgetArchive.h"
#include "budget/BudgetPackageChecks.h"
#include "budget/BudgetRun.h"

#include "common/RunRecord.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"
#include "reception/ActFile.h"
#include "reception/RunRegistries.h"
#include "reception/RunTransaction.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::budget {

using common::Mode;
using reception::ReceptionContext;

namespace {

// The office of the mode "Принять" first ("Не найден Excel!" ends the run
// before any act), then what the previous run left: the registry numbers,
// and the versions the banner names (this program's own; the budget run
// reads none from the received files). The totals start anew with the
// run's BudgetState.
void startRun(ReceptionContext& ctx)
{
    if (ctx.request.mode == Mode::Accept && ctx.startOffice)
        ctx.startOffice(ctx);
    auto& run = ctx.run;
    run.act.fileVersions.clear();
    run.act.calcVersions = ctx.dm.programVersion;
    run.exchange.repnLocal = 0;
    run.exchange.repnInog = 0;
    run.exchange.curRepn = 0;
}

// The act "КрБ0503_0915.txt" in the registry folder (or the next free name),
// and its header.
void createAct(ReceptionContext& ctx)
{
    const auto& request = ctx.request;
    auto& act = ctx.run.act;
    const DateTime start = ctx.now();
    act.actShortName =
        reception::actFilePrefix(request.stacType) + "Б" + reception::actNameStamp(request.receptionDate, start) + ".txt";
    act.actFileName = (fs::path(request.folder) / act.actShortName).string();
    try {
        ctx.act.create(act.actFileName);
    } catch (const std::exception& e) {
        throw std::runtime_error("Ошибка при открытии файла " + act.actFileName + ". " + e.what());
    }
    // An earlier act of the name keeps it; this one has taken the next free name.
    act.actFileName = act.actFilePath = ctx.act.path().string();
    act.actShortName = ctx.act.path().filename().string();
    reception::ActHeader header = reception::actHeader(ctx, start);
    header.payKindText = "бюджет";
    ctx.act.writeLines(reception::actHeaderLines(header));
}

// The empty bed days of the run's registry, made durable; nothing when the
// run made no registry.
void fillBedDays(ReceptionContext& ctx)
{
    const std::int32_t repn = ctx.run.exchange.curRepn;
    if (repn == 0)
        return;
    recalcBedDays(ctx.expertise(), ctx.ui, ctx.request.stacType, ctx.request.curLpuId, repn);
    ctx.expertise().commitRetaining();
}

// The load-only path: the package is in the database, no checks follow, and
// the registry stays.
void endAfterLoad(ReceptionContext& ctx, reception::RunRegistries& registries)
{
    fillBedDays(ctx);
    registries.keep();
    ctx.expertise().commitRetaining();
    ctx.ui.closeProgress();
    ctx.ui.restoreMainWindow();
    ctx.ui.message("Quorin.exe", "Все записи были успешно загружены.", ui::MessageIcon::Information);
    ctx.act.close();
}

// The run's normal end: what the stages wrote is committed, the bed days
// filled, the main window restored, the act closed, stamped with the version
// banner and shown; a forming run then puts its registers in the place of
// the package's workbooks and archives the received files (an archive that
// cannot be made leaves them all where they are, and its box and the act say
// why). Then the registry stays, and the package's workbooks the registers
// replaced go. A main window minimised for the run comes back last.
void endRun(BudgetRun& run, reception::RunRegistries& registries)
{
    auto& ctx = run.ctx;
    ctx.expertise().commitRetaining();
    fillBedDays(ctx);
    ctx.ui.restoreMainWindow();
    reception::closeStampAndShowAct(ctx, {.fileVersions = false});
    if (ctx.request.mode == Mode::Form) {
        auto& files = run.state.registerFiles;
        files.install();
        const std::string failure =
            archiveBudgetFiles(ctx.request, ctx.run.act, ctx.run.exchange.curRepn, ctx.expertise(),
                               [&files](const fs::path& from, const fs::path& to) { files.moved(from, to); });
        if (!failure.empty()) {
            const std::string text = archiveFailureText(ctx.request, failure);
            reception::appendToAct(ctx.act, {text});
            ctx.ui.message("Ошибка", text, ui::MessageIcon::Error);
        }
    }
    registries.keep();
    ctx.expertise().commitRetaining();
    run.state.registerFiles.finish();
    if (ctx.request.minimiseDuringRun)
        ctx.ui.restoreMainWindow();
}

// The stages from the load to the registers with their gates; false when the
// run has ended before the act summary.
bool runStages(BudgetRun& run, reception::RunRegistries& registries)
{
    auto& ctx = run.ctx;
    run.stages.load(run);
    if (run.state.loadWithoutBudgetCases) {
        endAfterLoad(ctx, registries);
        return false;
    }
    run.stages.checks(run);
    run.stages.admissibleChecks(run);
    run.stages.costRun(run);
    run.stages.reconciliation(run);
    return ctx.request.mode != Mode::Form || run.stages.registers(run) == StageResult::Continue;
}

// What formings killed in this folder once their registers had taken the
// package's workbooks' place left: put back when their registry is gone (the
// act says so), let go when it was kept, left while a run notes it.
void putRightKilledFormings(ReceptionContext& ctx)
{
    db::Connection* ibdb = ctx.dm.ibdb();
    if (!ibdb || !ibdb->connected())
        return;
    for (RegisterFiles& left : RegisterFiles::leftIn(ctx.request.folder))
        switch (common::registryFate(*ibdb, left.repn())) {
        case common::RegistryFate::Gone:
            if (const std::string line = left.undo(); !line.empty())
                ctx.act.writeLine(line);
            break;
        case common::RegistryFate::Kept: left.finish(); break;
        case common::RegistryFate::Noted: break;
        }
}

// A run that an error ends: the act stays as written, the windows as they
// were before the run. Nothing here may hide the error itself.
void abandon(ReceptionContext& ctx) noexcept
{
    try {
        ctx.act.close();
        ctx.ui.closeProgress();
        ctx.ui.restoreMainWindow();
    } catch (...) {
    }
}

void runBudget(BudgetRun& run)
{
    startRun(run.ctx);
    createAct(run.ctx);
    reception::RunRegistries registries(run.ctx);
    registries.alsoOnAbandon([&run] { return run.state.registerFiles.undo(); });
    try {
        putRightKilledFormings(run.ctx);
        const PackageOutcome outcome = budgetPackageChecks(run);
        if (outcome == PackageOutcome::Stopped)
            return;
        if (outcome == PackageOutcome::Load && !runStages(run, registries))
            return;
        run.stages.actSummary(run);
        endRun(run, registries);
    } catch (...) {
        // The act says why, before the line of what the end removed.
        reception::appendToAct(run.ctx.act, reception::reasonLines(reception::reasonOfTheError()));
        // A registry that was never checked, or a check that never ended,
        // must not pass for a received one.
        registries.endByException([&run] { abandon(run.ctx); });
    }
}

} // namespace

void receiveBudgetReport(ReceptionContext& ctx, const BudgetStages& stages)
{
    BudgetRun budgetRun{ctx, stages, {}};
    try {
        // The transaction rolls back and the office quits as it goes, before
        // the error leaves the run.
        reception::RunTransaction transaction(ctx);
        runBudget(budgetRun);
    } catch (...) {
        abandon(ctx);
        throw;
    }
}

} // namespace quorin::budget
