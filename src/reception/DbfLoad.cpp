#include "reception/DbfLoad.h"

#include "common/RegistryRemoval.h"
#include "common/RunAborted.h"
#include "common/RunRecord.h"
#include "common/ReportPeriod.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "exchange/PrepareDbfRegistry.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Table.h"
#include "platform/os/Account.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"
#include "reception/CasesLeftOut.h"
#include "reception/DbfCaseLoader.h"
#include "reception/DbfLoadRules.h"
#include "reception/DbfPackage.h"
#include "reception/DoctorProfileAct.h"
#include "reception/FederalCodesAct.h"
#include "reception/PackageChecks.h"

#include <map>

namespace quorin::reception {

using common::Mode;

namespace {

// The period's complete local cases of the hospital type with a ward stay of
// the payment kind; the repeat filter (REPEAT_UPL) takes repeated cases
// whatever their dates.
const std::string kSelectionStart = std::string("select s.* from stacion.dbf s\nwhere\n") + completeCaseOfType +
                                    "  (" + dischargedInPeriod + " ";
constexpr const char* kRepeatFilter = "or (s.repeat_upl=1)";
constexpr const char* kSelectionEnd = ") and\n"
                                      "  (s.pol_obl = :home_region) and\n"
                                      "  (s.id in (select m.id from mtl.dbf m where m.oplat=:oplat))\n"
                                      "order by s._RECNO";

constexpr const char* kRehabCases =
    "select s._RECNO from stacion.dbf s\n"
    "where (select m.vid_pom from mtl.dbf m where m.nom_mtl=1 and m.id=s.id)=5";
constexpr const char* kMirrorRehabCase = "update stacion.dbf set oplat=7 where _RECNO=:recno";
constexpr const char* kMirrorMtlCorrection = "update mtl.dbf set oplat=7, vid_pom=31";

constexpr const char* kInsertReport =
    "insert into REPORTS (REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, DATE_PR, SUM_SF, SEE1, SEE2, SEE3, "
    "PR_NOV, FILE_OSH, WHO_PRIN)\n"
    "values (:REPN, :LPU, :OPLAT, :TIP_STAC, '0', :DATE_BEG, :DATE_END, :DATE_PR, :SUM_SF, 0, 0, 0, 1, :FILE_OSH, "
    ":WHO_PRIN)";

// Pairs of a representative of the new registry and a case whose own
// representative is the same person, in a registry of the same hospital and
// month that is the new one or an accepted one.
constexpr const char* kNewbornPairs =
    "select distinct p.ID_ILL P_ID_ILL, s.ID_ILL, s.POL, s.DR, s.IN_STAC\n"
    "from PARENTS p\n"
    "join PARENTS p2 on p2.FAMILY=p.FAMILY and p2.NAME=p.NAME and p2.FATHER=p.FATHER and p2.DR=p.DR\n"
    "join STACION s on s.ID_ILL=p2.ID_ILL\n"
    "join REPORTS r on r.REPN=s.REPN\n"
    "join REPORTS r0 on r0.REPN=p.REPN\n"
    "where p.REPN=:repn and r.LPU=r0.LPU and r.DATE_BEG=r0.DATE_BEG and\n"
    "  (r.REPN=r0.REPN or (r.SEE1=1 and r.SEE2=1))\n"
    "order by 1, 2";
constexpr const char* kSetNovor = "update stacion s set s.novor=:novor where s.id_ill=:id_ill";

// Writes the changed records of one package table, the whole file anew; a
// file that cannot be rewritten is an error before anything is loaded.
void rewritePackageTable(const ReceptionContext& ctx, std::string_view tableName,
                         const std::function<std::vector<dbf::Record>(dbf::Table&)>& change)
{
    try {
        dbf::Table table =
            dbf::Table::openInFolder(ctx.request.folder, tableName, dbf::OpenOptions{dbf::Access::ReadWrite});
        table.rewrite(change(table));
    } catch (const dbf::DbfError& e) {
        throw std::runtime_error("Не удалось исправить файл " + std::string(tableName) + " в папке " +
                                 ctx.request.folder + ": " + e.what());
    }
}

// The corrections the reception makes in the hospital's files, and in
// the loaded copy alike.
void correctPackage(ReceptionContext& ctx, dbf::LocalSql& package)
{
    const auto lpu = ctx.request.curLpuId;
    if (common::trimText(ctx.request.yearText) == "2015" && ctx.request.month == 10 && (lpu == 77 || lpu == 124)) {
        rewritePackageTable(ctx, "mtl.dbf", [](dbf::Table& table) {
            std::vector<dbf::Record> changed;
            for (std::size_t i = 0; i < table.recordCount(); ++i) {
                dbf::Record r = table.record(i);
                r.setInteger("OPLAT", 7);
                r.setInteger("VID_POM", 31);
                changed.push_back(std::move(r));
            }
            return changed;
        });
        package.statement(kMirrorMtlCorrection, "Исправление mtl.dbf").execute();
    }
    std::vector<std::int64_t> rehab;
    for (const db::Row& row : package.statement(kRehabCases, "Поиск случаев реабилитации").all())
        rehab.push_back(row.at(0).toInt());
    if (rehab.empty())
        return;
    rewritePackageTable(ctx, "stacion.dbf", [&](dbf::Table& table) {
        std::vector<dbf::Record> changed;
        for (const std::int64_t recno : rehab) {
            dbf::Record r = table.record(static_cast<std::size_t>(recno));
            r.setInteger("OPLAT", 7);
            changed.push_back(std::move(r));
        }
        return changed;
    });
    db::Statement mirror = package.statement(kMirrorRehabCase, "Исправление stacion.dbf");
    for (const std::int64_t recno : rehab)
        mirror.set("recno", recno).execute();
}

std::vector<db::Row> selectCases(ReceptionContext& ctx, dbf::LocalSql& package)
{
    const bool repeatField = dbf::Table::openInFolder(ctx.request.folder, "stacion.dbf").hasField("REPEAT_UPL");
    const std::string sql = kSelectionStart + (repeatField ? kRepeatFilter : "") + kSelectionEnd;
    auto q = package.statement(sql, "Выбор случаев (мест.)");
    q.set("tip_stac", static_cast<int>(ctx.request.stacType))
        .set("ps", ctx.request.dPS)
        .set("pp", ctx.request.dPP)
        .set("home_region", common::homeRegionCode)
        .set("oplat", static_cast<int>(ctx.request.payKind));
    return q.all();
}

// The registry row, with the invoiced total when the workbooks were read.
void createRegistry(ReceptionContext& ctx, bool invoiceRead)
{
    auto& exchange = ctx.run.exchange;
    auto& t = ctx.expertise();
    const std::int32_t repn = common::takeRegistryNumber(t, ctx.runRecord);
    exchange.curRepn = repn;
    exchange.repnLocal = repn;
    exchange.dbfPackageRepn = repn;
    exchange.repnsLocal.assign(1, common::rRepn{repn, ctx.request.stacType, {}, {}, {}});
    const std::string who(text::firstCharacters(text::upperCase(os::computerName()), 15));
    db::Statement insert(t, kInsertReport, "Новый реестр");
    insert.set("REPN", repn)
        .set("LPU", ctx.request.curLpuId)
        .set("OPLAT", static_cast<int>(ctx.request.payKind))
        .set("TIP_STAC", static_cast<int>(ctx.request.stacType))
        .set("DATE_BEG", common::periodStartMonth(ctx.request.dPS))
        .set("DATE_END", common::periodEndMonth(ctx.request.dPP))
        .set("DATE_PR", ctx.now())
        .set("SUM_SF", invoiceRead ? db::Value(common::roundKopecksHalfUp(ctx.run.act.actTotals.workbookInvoiceSum))
                                   : db::Value())
        .set("FILE_OSH", ctx.run.act.actFilePath)
        .set("WHO_PRIN", who)
        .execute();
}

// The newborn codes of the children whose mother (or other
// representative) is a representative of the new registry.
void setNewbornCodes(ReceptionContext& ctx)
{
    auto& t = ctx.expertise();
    db::Statement pairs(t, kNewbornPairs, "Коды новорожденных");
    pairs.set("repn", ctx.run.exchange.curRepn);
    db::Statement setNovor(t, kSetNovor, "Коды новорожденных");
    std::int64_t lastParent = -1;
    int pairNumber = 0;
    for (const db::Row& row : pairs.all()) {
        const auto dr = row["DR"].optDate();
        const auto inStac = row["IN_STAC"].optDate();
        if (!dr || !inStac || newbornLimit(*dr).days() <= inStac->datePart().days())
            continue;
        const std::int64_t parent = row["P_ID_ILL"].toInt();
        pairNumber = parent == lastParent ? pairNumber + 1 : 1;
        lastParent = parent;
        setNovor.set("novor", newbornCode(row["POL"].intOr(0), *dr, pairNumber))
            .set("id_ill", row["ID_ILL"].toInt())
            .execute();
    }
}

void loadCases(ReceptionContext& ctx, dbf::LocalSql& package, const std::vector<db::Row>& cases)
{
    auto& exchange = ctx.run.exchange;
    auto& suspects = ctx.run.checks.docFormatSuspects;
    DbfCaseLoader loader(ctx.expertise(), package, ctx.request, exchange.curRepn);
    ctx.ui.showProgress(progressCaption(ctx.request));
    ctx.ui.setProgressText("Загрузка данных (мест.)...");
    ctx.ui.setProgressPosition(0);
    ctx.ui.setProgressMax(static_cast<int>(cases.size()));
    for (const db::Row& stacion : cases) {
        bool suspect = false;
        exchange.curIdIll = loader.loadCase(stacion, suspect);
        if (suspect)
            suspects.push_back(std::to_string(exchange.curIdIll));
        ctx.ui.stepProgress();
        ctx.ui.processMessages();
        ctx.expertise().commit();
    }
    setNewbornCodes(ctx);
}

// A load that failed after its registry row ends the run: what it committed
// goes (through the run's record where the run has one, whose end says so in
// the act), the act keeps the error, and the error is shown. A stop goes on
// as it is: the run's end says why and what went.
void withdrawRegistry(ReceptionContext& ctx, const std::exception& error)
{
    if (dynamic_cast<const common::RunAborted*>(&error))
        throw;
    auto& t = ctx.expertise();
    t.rollback();
    if (!ctx.runRecord) {
        common::deleteRegistryRows(t, ctx.run.exchange.curRepn);
        t.commit();
    }
    ctx.run.exchange.halfHasData = false;
    appendToAct(ctx.act, reasonLines(error.what()));
    ctx.ui.closeProgress();
    ctx.ui.restoreMainWindow();
    ctx.ui.message("Ошибка", error.what(), ui::MessageIcon::Error);
}

} // namespace

StageResult loadDbfLocalHalf(ReceptionContext& ctx)
{
    auto& exchange = ctx.run.exchange;
    exchange.halfHasData = false;
    ctx.run.checks.docFormatSuspects.clear();
    dbf::LocalSql& package = dbfPackage(ctx);
    correctPackage(ctx, package);
    const std::vector<db::Row> cases = selectCases(ctx, package);
    const auto leftOut = dbfCasesLeftOut(package, ctx.request, cases);
    if (cases.empty()) {
        ctx.act.writeLine("В базе не найден ни один больной по местному населению, относящийся к выбранному периоду.");
        writeCasesLeftOut(ctx.act, Half::Local, leftOut);
        return StageResult::Continue;
    }
    exchange.halfHasData = true;
    // Accepting needs the workbooks; forming reads them when the package
    // holds its invoice, so that the act compares with what was invoiced.
    const bool invoiceRead = ctx.request.mode == Mode::Accept || holdsInvoiceWorkbook(ctx);
    if (invoiceRead && readWorkbookTotals(ctx) == StageResult::Stop)
        return StageResult::Stop;
    createRegistry(ctx, invoiceRead);
    try {
        loadCases(ctx, package, cases);
    } catch (const std::exception& e) {
        withdrawRegistry(ctx, e);
        return StageResult::Stop;
    }
    writeCasesLeftOut(ctx.act, Half::Local, leftOut);
    return StageResult::Continue;
}

StageResult prepareDbfRegistry(ReceptionContext& ctx)
{
    auto& t = ctx.expertise();
    const std::int32_t repn = ctx.run.exchange.curRepn;
    try {
        exchange::prepareDbfRegistry(t, ctx.request, ctx.run.exchange, repn);
        listCasesWithoutFederalCodes(ctx, repn);
        listStaysWithoutDoctorOrProfile(ctx, repn);
    } catch (const std::exception& e) {
        // A registry without its numbers and conversion would go out wrong.
        withdrawRegistry(ctx, e);
        return StageResult::Stop;
    }
    return StageResult::Continue;
}

} // namespace quorin::reception
