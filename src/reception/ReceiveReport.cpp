#include "reception/Reception.h"

#include "platform/db/Statement.h"
#include "platform/ui/Ui.h"
#include "shell/common/DataModule.h"
#include "shell/common/TextUtils.h"
#include "shell/common/VersionBanner.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::reception {
namespace {

constexpr const char* kUpdateActPath = "update REPORTS set FILE_OSH = :new_path where FILE_OSH = :old_path";

bool formingAtFundOrInsurer(const shell::MainState& main)
{
    return main.mode == 1 && main.whoDetail >= 2;
}

ui::ProgressCaption progressCaption(const shell::MainState& main)
{
    return main.mode == 1 ? ui::ProgressCaption::Forming : ui::ProgressCaption::Reception;
}

// A plain commit at a stage's end; the next statement starts a new transaction.
void commit(ReceptionContext& ctx)
{
    if (ctx.main.ibtr)
        ctx.main.ibtr->commit();
}

// Loads one half from the XML registries. An import error is shown with the
// patient being loaded, the act is closed as it stands, and the run ends.
bool loadXmlHalf(ReceptionContext& ctx, Half half, std::int32_t& repn)
{
    ctx.run.halfHasData = false;
    try {
        ctx.loadingPatient.clear();
        repn = ctx.stages.loadXmlRegistry(ctx, half);
        ctx.run.curRepn = repn;
        return true;
    } catch (const std::exception& e) {
        ctx.act.close();
        ctx.ui.restoreMainWindow();
        ctx.ui.closeProgress();
        ctx.ui.message("Ошибка", "Ошибка при загрузке XML на пациенте " + ctx.loadingPatient + "\n" + e.what(),
                       ui::MessageIcon::Error);
        return false;
    }
}

// Closes the act, stamps it with the version banner and shows it where the
// role and mode call for it. Returns whether the viewer was shown.
bool closeAndShowAct(ReceptionContext& ctx)
{
    ctx.act.close();
    try {
        shell::insertVersionBanner(ctx.run.actFileName, 1, ctx.run.calcVersions, ctx.run.fileVersions,
                                   ctx.main.mode == 0, ctx.run.isRepeatRegistry);
    } catch (const std::exception& e) {
        ctx.ui.message("", "Ошибка записи версий в файл процессинга: " + ctx.run.actFileName + ". " + e.what());
    }
    if (ctx.main.mode != 0 && ctx.main.whoDetail != 1)
        return false;
    ctx.ui.beep();
    ui::ActViewRequest request;
    request.path = ctx.run.actFilePath;
    request.modal = true;
    request.showJoinAct = !ctx.main.mainButtonOffered; // the combined-report button is visible
    ctx.ui.showAct(request);
    return true;
}

// A name beside `target` that no file has yet: "name_1.txt", "name_2.txt"...
fs::path freeName(const fs::path& target)
{
    std::error_code ec;
    if (!fs::exists(target, ec))
        return target;
    for (int i = 1;; ++i) {
        fs::path candidate = target.parent_path() / (target.stem().string() + "_" + std::to_string(i) + target.extension().string());
        if (!fs::exists(candidate, ec))
            return candidate;
    }
}

// The act leaves the exchange work folder; the registries of the run are told
// where it now lies.
void moveActOutOfWorkFolder(ReceptionContext& ctx)
{
    auto& run = ctx.run;
    if (run.workDir.empty())
        return;
    const fs::path temp = fs::path(run.workDir) / "temp";
    const fs::path source = temp / run.actShortName;
    std::error_code ec;
    if (fs::exists(source, ec)) {
        // A file of that name already in the work folder is kept; this run's
        // act then takes the next free name instead of being lost.
        const fs::path target = freeName(fs::path(run.workDir) / run.actShortName);
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) {
            fs::remove(source, ec);
            const std::string oldPath = source.string();
            if (run.actFilePath == oldPath || run.actFileName == oldPath) {
                run.actFilePath = run.actFileName = target.string();
            }
            if (ctx.main.ibtr) {
                db::Statement update(*ctx.main.ibtr, kUpdateActPath, "Новое место акта");
                update.set("new_path", target.string()).set("old_path", oldPath).execute();
            }
        }
    }
    fs::remove(temp / "HOLDING.XML", ec);
    fs::remove(temp, ec); // only when it is empty
}

} // namespace

void writeSeamLine(ReceptionContext& ctx, const std::string& stageName)
{
    // The distribution comes after the act was closed and shown.
    const bool wasClosed = !ctx.act.isOpen();
    if (wasClosed)
        ctx.act.reopen();
    ctx.act.writeLine("[" + stageName + ": в этой версии программы не выполняется]");
    if (wasClosed)
        ctx.act.close();
}

void fatalStop(ReceptionContext& ctx, const FatalStop& stop)
{
    ctx.ui.restoreMainWindow();
    ctx.act.writeLines(stop.lines);
    ctx.act.writeLines(stop.closing);
    ctx.act.close();
    if (stop.banner) {
        try {
            shell::insertVersionBanner(ctx.run.actFileName, 1, ctx.run.calcVersions, ctx.run.fileVersions,
                                       ctx.main.mode == 0, ctx.run.isRepeatRegistry);
        } catch (const std::exception& e) {
            const std::string message = shell::replaceAll(
                shell::replaceAll(stop.bannerFailureMessage, "{path}", ctx.run.actFileName), "{error}", e.what());
            if (stop.bannerFailureMessage.empty())
                ctx.ui.addLogLine(e.what(), false);
            else
                ctx.ui.message("", message);
        }
    }
    ctx.ui.beep();
    ui::ActViewRequest request;
    request.path = ctx.run.actFilePath;
    request.modal = true;
    ctx.ui.showAct(request);
}

void receiveReport(ReceptionContext& ctx)
{
    auto& run = ctx.run;
    auto& main = ctx.main;

    // 1. Start.
    run.fileVersions.clear();
    run.calcVersions = main.programVersion;
    run.actTotals.reset();
    if (main.mode == 0 && ctx.startOffice)
        ctx.startOffice(ctx);
    fs::current_path(main.folder);
    run.repnLocal = 0;
    run.repnInog = 0;

    // 2. The act file and its header.
    const DateTime start = ctx.now();
    const std::string stamp = actNameStamp(main.receptionDate, start);
    run.actShortName = run.payKindFolder + "_" + stamp + ".txt";
    if (!run.xmlExchange)
        run.actFileName = (fs::path(main.folder) / (actFilePrefix(main.stacIndex) + stamp + ".txt")).string();
    else
        run.actFileName = (fs::path(run.workDir) / "temp" / run.actShortName).string();
    run.actFilePath = run.actFileName;
    try {
        ctx.act.create(run.actFileName);
    } catch (const std::exception& e) {
        ctx.ui.message("", "Ошибка при открытии файла " + run.actFileName + ". " + e.what());
    }
    ActHeader header;
    if (const db::Row* row = main.hospitalRow())
        header.hospitalFullName = (*row)["FNAME"].textOr("");
    header.dPS = main.dPS;
    header.dPP = main.dPP;
    header.stacIndex = main.stacIndex;
    header.receptionDate = main.receptionDate;
    header.startTime = start;
    header.databasePath = main.ibdbPath;
    ctx.act.writeLines(actHeaderLines(header)); // an act that could not be created ends the run here

    // 3-4. Licences and the package.
    ctx.stages.licences(ctx);
    if (ctx.stages.packageChecks(ctx) == StageResult::Stop)
        return;

    // 5. The local half.
    if (run.xmlExchange) {
        if (main.minimiseDuringRun)
            ctx.ui.minimiseMainWindow();
        if (formingAtFundOrInsurer(main)) {
            ctx.ui.showProgress(progressCaption(main));
        } else if (!loadXmlHalf(ctx, Half::Local, run.repnLocal)) {
            return;
        }
    } else if (ctx.stages.loadDbfLocalHalf(ctx) == StageResult::Stop) {
        return;
    }

    // 6-9. Hand-over, checks and cost run of the local half.
    if (formingAtFundOrInsurer(main))
        run.halfHasData = run.repnsLocalCount > 0;
    if (run.halfHasData) {
        commit(ctx);
        if (!run.xmlExchange)
            ctx.stages.prepareDbfRegistry(ctx);
        if (run.sourceFormat != 2)
            run.xmlExchange = false;
        ctx.stages.checks(ctx, Half::Local);
        if (main.mode == 0) {
            if (ctx.closeWorkbooks)
                ctx.closeWorkbooks(ctx);
            if (run.sourceFormat == 1)
                run.xmlExchange = true;
        }
        commit(ctx);
        ctx.stages.costRun(ctx, Half::Local, true);
    } else {
        ctx.stages.costRun(ctx, Half::Local, false);
    }

    // 10-11. The out-of-territory half always comes through the XML import.
    run.xmlExchange = true;
    if (main.minimiseDuringRun)
        ctx.ui.minimiseMainWindow();
    if (!formingAtFundOrInsurer(main)) {
        if (!loadXmlHalf(ctx, Half::Inog, run.repnInog))
            return;
    } else {
        run.halfHasData = run.repnsInogCount > 0;
    }

    // 12-14.
    if (run.halfHasData) {
        commit(ctx);
        ctx.stages.checks(ctx, Half::Inog);
        if (main.mode == 0 && ctx.closeWorkbooks)
            ctx.closeWorkbooks(ctx);
        commit(ctx);
        ctx.stages.costRun(ctx, Half::Inog, true);
    } else {
        ctx.stages.costRun(ctx, Half::Inog, false);
    }

    // 15. The final act.
    ctx.ui.closeProgress();
    ctx.ui.restoreMainWindow();
    ctx.stages.finalSummary(ctx);
    const bool shown = closeAndShowAct(ctx);

    // 16. The operation-cost analysis file stays as the main button made it.
    if (shown && run.analizOperatOn)
        ctx.ui.message("", "Анализ расчёта операций сохранён в файле " +
                               (fs::path(main.folder) / "AnalizOperat.txt").string());

    // 17-18.
    if (main.mode == 1)
        ctx.stages.distribution(ctx);
    else
        moveActOutOfWorkFolder(ctx);

    // 19. End.
    if (main.ibtr && main.ibtr->active())
        main.ibtr->commitRetaining();
    ctx.dm.conPgIdentity().disconnect();
}

} // namespace quorin::reception
