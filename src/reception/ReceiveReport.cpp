#include "reception/Reception.h"
#include "reception/WorkFolder.h"

#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "common/VersionBanner.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/os/Files.h"
#include "platform/os/LastWords.h"
#include "platform/ui/Ui.h"
#include "reception/RunOffice.h"
#include "reception/RunRegistries.h"
#include "reception/RunTransaction.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::reception {

using common::Mode;
using common::Role;
using common::SourceFormat;

namespace {

// The fund and the insurers form from their own database: no import, and a
// half has data when the exchange set-up found registries of it.
bool formingAtFundOrInsurer(const common::RunRequest& request)
{
    return request.mode == Mode::Form && request.role >= Role::Fund;
}

// A plain commit at a stage's end; the next statement starts a new transaction.
void commit(ReceptionContext& ctx)
{
    if (ctx.ibtr)
        ctx.ibtr->commit();
}

void insertBanner(ReceptionContext& ctx, bool fileVersions = true)
{
    const auto& act = ctx.run.act;
    common::insertVersionBanner(act.actFileName, 1, common::bannerCalcVersions(act.calcVersions), act.fileVersions,
                                fileVersions && ctx.request.mode == Mode::Accept, ctx.run.exchange.isRepeatRegistry);
}

// What the previous run left in the act's part of the state; the versions of
// this calculation; the office of the accept mode.
void startRun(ReceptionContext& ctx)
{
    auto& run = ctx.run;
    run.act.fileVersions.clear();
    run.act.calcVersions = ctx.dm.programVersion;
    run.act.actTotals.reset();
    if (ctx.request.mode == Mode::Accept && ctx.startOffice)
        ctx.startOffice(ctx);
    run.exchange.repnLocal = 0;
    run.exchange.repnInog = 0;
    run.exchange.dbfPackageRepn = 0;
}

// The act file, named after the hospital type, the reception date and the
// start (inside the work folder for an exchange), and its header; an earlier
// act of the same name keeps it, and this one takes the next free name. An
// act that cannot be created is reported; its first line then ends the run.
void createAct(ReceptionContext& ctx)
{
    const auto& request = ctx.request;
    auto& act = ctx.run.act;
    const auto& exchange = ctx.run.exchange;
    const DateTime start = ctx.now();
    const std::string stamp = actNameStamp(request.receptionDate, start);
    act.actShortName = exchange.payKindFolder + "_" + stamp + ".txt";
    if (!exchange.xmlExchange)
        act.actFileName = (fs::path(request.folder) / (actFilePrefix(request.stacType) + stamp + ".txt")).string();
    else
        act.actFileName = (fs::path(exchange.workDir) / "temp" / act.actShortName).string();
    try {
        ctx.act.create(act.actFileName);
        act.actFileName = ctx.act.path().string();
        if (exchange.xmlExchange)
            act.actShortName = ctx.act.path().filename().string();
    } catch (const std::exception& e) {
        ctx.ui.message("", "Ошибка при открытии файла " + act.actFileName + ". " + e.what());
    }
    act.actFilePath = act.actFileName;
    ctx.act.writeLines(actHeaderLines(actHeader(ctx, start)));
}

// An act that an error ends keeps the lines written so far.
void closeActAsItStands(ReceptionContext& ctx)
{
    try {
        ctx.act.close();
    } catch (const std::exception&) {
        // the run's error is what the user is told
    }
}

// The box of the registries an early end removed, when it removed any; none
// while the program is ending.
void tellRemoved(ReceptionContext& ctx, const std::string& removed)
{
    if (removed.empty())
        return;
    try {
        ctx.ui.message("Ошибка", removed, ui::MessageIcon::Error);
    } catch (const common::RunAborted&) {
        // the program is ending: the act says it
    }
}

// What the box of a failed XML load says: a connection that broke is no
// fault of the patient being loaded, and is told in the driver's words; a
// failure outside a patient's record (a file of the package, the package
// folder) names none.
std::string xmlLoadFailure(const ReceptionContext& ctx, const std::exception& e)
{
    if (db::isConnectionLost(e))
        return "Загрузка XML прервана: потеряно подключение к базе данных.\n" +
               static_cast<const db::DbError&>(e).engineMessage();
    if (ctx.loadingPatient.empty())
        return std::string("Ошибка при загрузке XML\n") + e.what();
    return "Ошибка при загрузке XML на пациенте " + ctx.loadingPatient + "\n" + e.what();
}

// Loads one half from the XML registries. An import error is shown with the
// patient being loaded (a lost connection as such), the act is closed as it
// stands, and the run ends without the registries it has committed.
bool loadXmlHalf(ReceptionContext& ctx, RunRegistries& registries, Half half, std::int32_t& repn)
{
    ctx.run.exchange.halfHasData = false;
    try {
        ctx.loadingPatient.clear();
        repn = ctx.stages.loadXmlRegistry(ctx, half);
        ctx.run.exchange.curRepn = repn;
        return true;
    } catch (const common::RunAborted& e) {
        // The import has told the user why it stopped (or the program is
        // ending); the act keeps it too.
        appendToAct(ctx.act, reasonLines(e.reason()));
        const std::string removed = registries.abandon();
        closeActAsItStands(ctx);
        ctx.ui.restoreMainWindow();
        ctx.ui.closeProgress();
        tellRemoved(ctx, removed);
        return false;
    } catch (const std::exception& e) {
        const std::string reason = xmlLoadFailure(ctx, e);
        appendToAct(ctx.act, reasonLines(reason));
        const std::string removed = registries.abandon();
        ctx.act.close();
        ctx.ui.restoreMainWindow();
        ctx.ui.closeProgress();
        ctx.ui.message("Ошибка", reason + (removed.empty() ? "" : "\n" + removed), ui::MessageIcon::Error);
        return false;
    }
}

// The local half comes from the XML import or from the DBF package; the fund
// and the insurers forming load nothing. False when the run has ended.
bool loadLocalHalf(ReceptionContext& ctx, RunRegistries& registries)
{
    auto& exchange = ctx.run.exchange;
    if (!exchange.xmlExchange)
        return ctx.stages.loadDbfLocalHalf(ctx) == StageResult::Continue;
    if (ctx.request.minimiseDuringRun)
        ctx.ui.minimiseMainWindow();
    if (formingAtFundOrInsurer(ctx.request)) {
        ctx.ui.showProgress(progressCaption(ctx.request));
        return true;
    }
    return loadXmlHalf(ctx, registries, Half::Local, exchange.repnLocal);
}

// Hand-over, checks and cost run of the local half, with the commits after
// its load and after its checks. False when the run has ended.
bool treatLocalHalf(ReceptionContext& ctx)
{
    auto& exchange = ctx.run.exchange;
    if (formingAtFundOrInsurer(ctx.request))
        exchange.halfHasData = !exchange.repnsLocal.empty();
    if (!exchange.halfHasData) {
        ctx.stages.costRun(ctx, Half::Local, false);
        return true;
    }
    commit(ctx);
    if (!exchange.xmlExchange && ctx.stages.prepareDbfRegistry(ctx) == StageResult::Stop)
        return false;
    if (exchange.sourceFormat != SourceFormat::Xml)
        exchange.xmlExchange = false;
    ctx.stages.checks(ctx, Half::Local);
    if (ctx.request.mode == Mode::Accept) {
        if (ctx.closeWorkbooks)
            ctx.closeWorkbooks(ctx);
        if (exchange.sourceFormat == SourceFormat::Dbf)
            exchange.xmlExchange = true;
    }
    commit(ctx);
    ctx.stages.costRun(ctx, Half::Local, true);
    return true;
}

// The out-of-territory half always comes through the XML import (the fund
// and the insurers forming load nothing). False when the run has ended.
bool loadInogHalf(ReceptionContext& ctx, RunRegistries& registries)
{
    auto& exchange = ctx.run.exchange;
    exchange.xmlExchange = true;
    if (ctx.request.minimiseDuringRun)
        ctx.ui.minimiseMainWindow();
    if (formingAtFundOrInsurer(ctx.request)) {
        exchange.halfHasData = !exchange.repnsInog.empty();
        return true;
    }
    return loadXmlHalf(ctx, registries, Half::Inog, exchange.repnInog);
}

// Checks and cost run of the out-of-territory half, with the commits after
// its load and after its checks.
void treatInogHalf(ReceptionContext& ctx)
{
    if (!ctx.run.exchange.halfHasData) {
        ctx.stages.costRun(ctx, Half::Inog, false);
        return;
    }
    commit(ctx);
    ctx.stages.checks(ctx, Half::Inog);
    if (ctx.request.mode == Mode::Accept && ctx.closeWorkbooks)
        ctx.closeWorkbooks(ctx);
    commit(ctx);
    ctx.stages.costRun(ctx, Half::Inog, true);
}

// Closes the act, stamps it with the version banner and shows it where the
// role and mode call for it. Returns whether the viewer was shown.
bool closeAndShowAct(ReceptionContext& ctx)
{
    ctx.act.close();
    try {
        insertBanner(ctx);
    } catch (const std::exception& e) {
        ctx.ui.message("", "Ошибка записи версий в файл процессинга: " + ctx.run.act.actFileName + ". " + e.what());
    }
    if (ctx.request.mode != Mode::Accept && ctx.request.role != Role::Hospital)
        return false;
    ctx.ui.beep();
    ui::ActViewRequest request;
    request.path = ctx.run.act.actFilePath;
    request.modal = true;
    request.folder = ctx.request.folder;
    request.showJoinAct = !ctx.request.mainButtonOffered; // the combined-report button is visible
    if (request.showJoinAct)
        request.joinAct = ctx.joinAct;
    ctx.ui.showAct(request);
    return true;
}

// The final act: its summary (which closes the progress window), the
// banner, the viewer, and the name of the operation-cost analysis file,
// which stays as the main button made it.
void finishAct(ReceptionContext& ctx)
{
    ctx.stages.finalSummary(ctx);
    const bool shown = closeAndShowAct(ctx);
    if (shown && ctx.run.costing.analizOperatOn)
        ctx.ui.message("", "Анализ расчёта операций сохранён в файле " +
                               (fs::path(ctx.request.folder) / "AnalizOperat.txt").string());
}

// The act's move from the exchange work folder's temp into the work folder
// itself; an earlier act of that name there is kept, and this one takes the
// next free name. The registries of the run (where given) are told where it
// now lies. None when temp holds no act.
struct ActMove {
    fs::path source;
    fs::path target;
    bool moved = false;
    std::error_code error; // why it did not move
};
std::optional<ActMove> moveActFromTemp(ReceptionContext& ctx, db::Transaction* ibtr, const common::RunRecord* record)
{
    auto& act = ctx.run.act;
    const fs::path workDir = ctx.run.exchange.workDir;
    ActMove move;
    move.source = workDir / "temp" / act.actShortName;
    if (!fs::exists(move.source, move.error))
        return std::nullopt;
    move.target = freeFileName(workDir / act.actShortName);
    move.moved = os::moveFile(move.source, move.target, move.error);
    if (move.moved)
        recordActMove(act, ibtr, record, move.source.string(), move.target.string());
    return move;
}

// The act leaves the exchange work folder; the registries of the run are told
// where it now lies. An act that cannot leave it stays where the registries
// say it is, and a box tells the user why and where.
void moveActOutOfWorkFolder(ReceptionContext& ctx)
{
    const std::string& workDir = ctx.run.exchange.workDir;
    if (workDir.empty())
        return;
    if (const auto move = moveActFromTemp(ctx, ctx.ibtr, ctx.runRecord); move && !move->moved)
        ctx.ui.message("Ошибка", actNotMovedText(move->source.string(), move->target.parent_path(), move->error),
                       ui::MessageIcon::Error);
    const fs::path temp = fs::path(workDir) / "temp";
    deleteReferenceCopies(ctx.run.exchange, temp);
    removeEmptyWorkFolder(temp);
}

// The normal end: what the last stages wrote is committed, keeping the
// transaction's cursors, and the run's registries stay; the identity
// database is let go.
void endRun(ReceptionContext& ctx, RunRegistries& registries)
{
    registries.keep();
    if (ctx.ibtr && ctx.ibtr->active())
        ctx.ibtr->commitRetaining();
    ctx.dm.conPgIdentity().disconnect();
}

// The act of a run that ended early leaves the exchange work folder's temp
// too, which the next run's set-up empties: it says what the run removed. Its
// registries are gone, so no row follows it; where it cannot go, it stays.
void keepActOfEndedRun(ReceptionContext& ctx) noexcept
{
    try {
        if (!ctx.run.exchange.workDir.empty())
            moveActFromTemp(ctx, nullptr, nullptr);
    } catch (...) {
        // the run's own end is what the user is told
    }
}

// What the act says when the program is ended as killed during the run.
os::LastWords forcedEndNote(const ReceptionContext& ctx)
{
    if (!ctx.act.isOpen())
        return os::LastWords({}, {});
    return os::LastWords(ctx.act.path(), actFileBytes(forcedEndLines()));
}

// The stages of a run from its package checks to its end. False where a
// stage has ended the run early.
bool runStages(ReceptionContext& ctx, RunRegistries& registries)
{
    ctx.stages.licences(ctx);
    if (ctx.stages.packageChecks(ctx) == StageResult::Stop)
        return false;
    if (!loadLocalHalf(ctx, registries))
        return false;
    if (!treatLocalHalf(ctx))
        return false;
    if (!loadInogHalf(ctx, registries))
        return false;
    treatInogHalf(ctx);
    finishAct(ctx);
    if (ctx.request.mode == Mode::Form)
        ctx.stages.distribution(ctx);
    else
        moveActOutOfWorkFolder(ctx);
    endRun(ctx, registries);
    return true;
}

} // namespace

RunTransaction::RunTransaction(ReceptionContext& ctx) : ctx_(ctx)
{
    if (db::Connection* ibdb = ctx.dm.ibdb()) {
        transaction_.emplace(*ibdb);
        ctx.ibtr = &*transaction_;
    }
}

RunTransaction::~RunTransaction()
{
    ctx_.ibtr = nullptr;
    endRunOffice(ctx_);
    ctx_.dbfPackageSql.reset();
}

ActHeader actHeader(const ReceptionContext& ctx, DateTime start)
{
    const auto& request = ctx.request;
    ActHeader header;
    if (request.hospital)
        header.hospitalFullName = (*request.hospital)["FNAME"].textOr("");
    header.dPS = request.dPS;
    header.dPP = request.dPP;
    header.stacType = request.stacType;
    header.receptionDate = request.receptionDate;
    header.startTime = start;
    header.databasePath = ctx.dm.ibdbPath();
    return header;
}

ui::ProgressCaption progressCaption(const common::RunRequest& request)
{
    return request.mode == Mode::Form ? ui::ProgressCaption::Forming : ui::ProgressCaption::Reception;
}

db::Transaction& ReceptionContext::expertise() const
{
    if (!ibtr)
        throw std::logic_error("the run has no expertise database transaction");
    return *ibtr;
}

void closeStampAndShowAct(ReceptionContext& ctx, const ActBanner& banner)
{
    ctx.act.close();
    if (banner.insert) {
        try {
            insertBanner(ctx, banner.fileVersions);
        } catch (const std::exception& e) {
            const std::string message = common::replaceAll(
                common::replaceAll(banner.failureMessage, "{path}", ctx.run.act.actFileName), "{error}", e.what());
            if (banner.failureMessage.empty())
                ctx.ui.addLogLine(e.what(), false);
            else
                ctx.ui.message("", message);
        }
    }
    ctx.ui.beep();
    ui::ActViewRequest request;
    request.path = ctx.run.act.actFilePath;
    request.modal = true;
    request.folder = ctx.request.folder;
    ctx.ui.showAct(request);
}

void fatalStop(ReceptionContext& ctx, const FatalStop& stop)
{
    ctx.ui.restoreMainWindow();
    ctx.act.writeLines(stop.lines);
    ctx.act.writeLines(stop.closing);
    closeStampAndShowAct(ctx, stop.banner);
}

void receiveReport(ReceptionContext& ctx)
{
    RunTransaction transaction(ctx);
    startRun(ctx);
    createAct(ctx);
    const os::LastWords lastWords = forcedEndNote(ctx);
    std::optional<RunRegistries> registries;
    try {
        registries.emplace(ctx);
    } catch (...) {
        // Refused before it touched anything (a database without the person
        // indexes or the record of the runs): the act says why.
        appendToAct(ctx.act, reasonLines(reasonOfTheError()));
        closeActAsItStands(ctx);
        keepActOfEndedRun(ctx);
        throw;
    }
    try {
        if (!runStages(ctx, *registries)) {
            const std::string removed = registries->abandon();
            closeActAsItStands(ctx);
            keepActOfEndedRun(ctx);
            tellRemoved(ctx, removed);
        }
    } catch (...) {
        appendToAct(ctx.act, reasonLines(reasonOfTheError()));
        registries->endByException([&ctx] {
            closeActAsItStands(ctx);
            keepActOfEndedRun(ctx);
        });
    }
}

} // namespace quorin::reception
