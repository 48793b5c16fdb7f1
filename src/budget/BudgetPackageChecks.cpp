/*
 * Decides whether a hospital's package can be loaded, and gathers what the load needs from it. The
 * checks run from the files themselves to their fields, then to their rows, so that a query meets
 * only columns already known to exist. A fatal finding writes its lines through stop and ends the
 * run; a warning writes into the act, clears budgetActClean and lets the run go on. The results
 * travel in BudgetState: the selected cases, the register's version and the invoice's bed days and
 * sum. The outcome tells the caller to load, to go straight to the summary or to end.
 */
#include "budget/BudgetPackageChecks.h"

#include "common/ActTable.h"
#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/dbf/Table.h"
#include "platform/office/CellRange.h"
#include "platform/office/CellText.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/ui/Ui.h"
#include "reception/DbfPackage.h"
#include "reception/PackageChecks.h"
#include "reception/RunOffice.h"

#include <cmath>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::budget {

using common::Mode;
using reception::FatalStop;
using reception::ReceptionContext;

namespace {

// The licence rows of the hospital and type (kinds 2 and 3) that repeat a
// profile at one level.
constexpr const char* kLicPROV = "select p.NAME, pl.UR_B, cast(count(*) as integer) CN\n"
                                 "from PASS_LPU pl, PROFIL p\n"
                                 "where\n"
                                 "  (pl.MZ in (2,3)) and\n"
                                 "  (pl.PROF_CODE=p.TIP_PROF) and\n"
                                 "  (pl.LPU_CODE=:lpu) and\n"
                                 "  (pl.TIP_STAC=:ts)\n"
                                 "group by p.NAME, pl.UR_B\n"
                                 "having count(*)>1";

// A complete case of the hospital type (history card number too) that ended
// in the period: the budget run's cases.
const std::string kBudgetCase = std::string(reception::completeCaseOfType) + "  (s.num_karta is not null) and\n  " +
                                reception::dischargedInPeriod;

// Cases of the period with a ward stay whose payment kind is not filled.
const std::string kSzOplNull = "select s.* from stacion.dbf s\nwhere\n" + kBudgetCase +
                               " and\n"
                               "  (s.id in (select m.id from mtl.dbf m where m.oplat is null or m.oplat<1))\n"
                               "order by s._RECNO";

// History numbers (with the card number and the admission) that more than
// one complete case of the period holds; there is such a triple exactly when
// the rows outnumber the distinct triples.
const std::string kSzMTL3 = std::string("select s.nomib, s.num_karta from stacion.dbf s\nwhere\n") +
                            reception::completeCaseOfType +
                            "  (s.father is not null) and\n"
                            "  (s.dr is not null) and\n"
                            "  (s.num_karta is not null) and\n  " +
                            reception::dischargedInPeriod +
                            "\n"
                            "group by s.nomib, s.num_karta, s.in_stac\n"
                            "having count(*) > 1\n"
                            "order by min(s._RECNO)";

// The case selection, in the order of the file.
const std::string kSzStacion = "select s.* from stacion.dbf s\nwhere\n" + kBudgetCase + "\norder by s._RECNO";

// The budget ward stays (payment kind 2) of the selected cases.
const std::string kSzMtlOpl = "select cast(count(*) as integer) from mtl.dbf m\n"
                              "where m.oplat=2 and m.id in (select s.id from stacion.dbf s\nwhere\n" +
                              kBudgetCase + ")";

// The four columns of the payment kind table, 15, 20, 15 and 20 wide, take 70 of these characters,
// which leaves five for the borders.
constexpr std::size_t kDashLine = 75;
// Written in two situations: when the period has no case at all, and when its cases have no budget
// stay.
const char* const kNoCaseLine = "В базе не найден ни один больной, относящийся к выбранному периоду.";
const char* const kCaption = "Quorin.exe";

// The hospital type as the digits that end the workbook names: a type numbered 2 gives
// sreestr2.xls and sfakt2.xls.
std::string ts(const ReceptionContext& ctx)
{
    return std::to_string(static_cast<int>(ctx.request.stacType));
}

// Looks the name up without regard to case, so MTL.DBF serves as mtl.dbf; the result is empty when
// the folder has no such file.
std::optional<fs::path> inFolder(const ReceptionContext& ctx, const std::string& name)
{
    return os::findFileCaseInsensitive(ctx.request.folder, name);
}

bool accepting(const ReceptionContext& ctx)
{
    return ctx.request.mode == Mode::Accept;
}

// The stop: its lines, the act closed and shown; the version banner names
// this program's versions only.
PackageOutcome stop(ReceptionContext& ctx, std::vector<std::string> lines, std::vector<std::string> closing,
                    bool banner)
{
    FatalStop s;
    s.lines = std::move(lines);
    s.closing = std::move(closing);
    s.banner.insert = banner;
    s.banner.fileVersions = false;
    reception::fatalStop(ctx, s);
    return PackageOutcome::Stopped;
}

// S1: a required file is missing.
PackageOutcome stopForMissingFiles(ReceptionContext& ctx)
{
    if (accepting(ctx))
        return stop(ctx, {"", reception::acceptMissingFilesLine}, reception::fatalStopClosingLines(), true);
    return stop(ctx, {}, {}, true);
}

// The rows of a query over the package with the hospital type and the
// period bound.
std::vector<db::Row> periodRows(ReceptionContext& ctx, const std::string& sql, std::string step)
{
    // The query passed in must name all three parameters, tip_stac, ps and pp, as those built on
    // kBudgetCase do.
    auto q = budgetPackage(ctx).statement(sql, std::move(step));
    q.set("tip_stac", static_cast<int>(ctx.request.stacType)).set("ps", ctx.request.dPS).set("pp", ctx.request.dPP);
    return q.all();
}

void checkLicences(BudgetRun& run)
{
    auto& ctx = run.ctx;
    db::Statement q(ctx.expertise(), kLicPROV, "Проверка лицензий");
    q.set("lpu", ctx.request.curLpuId).set("ts", static_cast<int>(ctx.request.stacType));
    // Repeated profiles are only noted in the state here; the list of expiring licences is then
    // left out, and the run goes on in both cases.
    run.state.licenceProfilesRepeated = !q.all().empty();
    if (!run.state.licenceProfilesRepeated)
        run.stages.expiringLicences(run);
}

// The four files every budget package has, and mtlusl.dbf at hospital 25.
bool packageFilesPresent(BudgetRun& run)
{
    auto& ctx = run.ctx;
    // The loop does not end at the first gap, so the act names each missing file in one run.
    for (const char* name : {"mtl.dbf", "stacion.dbf", "operat.dbf", "otpusk.dbf"}) {
        if (inFolder(ctx, name))
            continue;
        ctx.act.writeLine(std::string("Отсутствует файл ") + name + ".");
        run.state.packageFatal = true;
    }
    if (ctx.request.curLpuId == 25 && !inFolder(ctx, "mtlusl.dbf")) {
        ctx.act.writeLine("Отсутствует файл mtlusl.dbf");
        run.state.packageFatal = true;
    }
    // packageFatal is only ever raised in this function, so the caller has to clear it beforehand.
    return !run.state.packageFatal;
}

// "Принять": the version line of the register workbook, from row 7 of
// column B down.
void readRegisterVersion(BudgetRun& run)
{
    auto& ctx = run.ctx;
    const std::string name = "sreestr" + ts(ctx) + ".xls";
    const auto path = inFolder(ctx, name);
    if (!path) {
        // A missing workbook is only noted here. The stop comes later, in budgetPackageChecks,
        // after the checks of mtl.dbf have had their turn.
        ctx.act.writeLine("Отсутствует файл " + name);
        run.state.packageFatal = true;
        return;
    }
    office::Workbook& book = reception::openRunWorkbook(ctx, *path);
    const auto cells = book.activeSheet().texts(office::cellRange(7, 2, 9999, 2));
    // The range is one column wide, so each row has its text in cell 0. The first cell with the
    // word is kept whole and ends the search; without one, registerVersionText stays as it was.
    for (const auto& row : cells)
        if (row[0].find("Версия") != std::string::npos) {
            run.state.registerVersionText = row[0];
            break;
        }
    reception::closeWorkbook(ctx, book);
}

// S2 and S3: the fields the budget run needs in mtl.dbf.
bool mtlStructureSound(ReceptionContext& ctx)
{
    const dbf::Table mtl = dbf::Table::openInFolder(ctx.request.folder, "mtl.dbf");
    // Only this field's message depends on the mode: "Сформировать" stops without lines of its
    // own. A missing OPLAT or OTDELENIE is explained in both modes.
    if (!mtl.hasField("REANIM")) {
        if (accepting(ctx))
            stop(ctx,
                 {"", "Дальнейший прием отчета не возможен, в связи с тем, что не верная",
                  "структура файла mtl.dbf(нет поля REANIM)."},
                 reception::fatalStopClosingLines(), true);
        else
            stop(ctx, {}, {}, true);
        return false;
    }
    if (!mtl.hasField("OPLAT") || !mtl.hasField("OTDELENIE")) {
        stop(ctx,
             {"", "Формирование и прием отчета не возможен, в связи с тем, что не верная",
              "структура файла mtl.dbf(нет поля OPLAT или OTDELENIE)."},
             reception::fatalStopClosingLines(), true);
        return false;
    }
    return true;
}

// S4: cases of the period whose ward stays lack the payment kind, listed.
bool paymentKindsFilled(ReceptionContext& ctx)
{
    // The query picks cases, not stays, so a case with several unfilled stays is listed once. A
    // kind below 1 counts as unfilled, just like null.
    const auto rows = periodRows(ctx, kSzOplNull, "Проверка вида оплаты");
    if (rows.empty())
        return true;
    std::vector<std::string> lines = {"",
                                      "Формирование и прием отчета не возможен, в связи с тем, что",
                                      "не у всех больных заполнен вид оплаты в mtl.dbf.",
                                      "",
                                      common::actRuler(kDashLine),
                                      common::actTableRow(
                                          {{"Ист.бол.", 15}, {"Фамилия", 20}, {"Имя", 15}, {"Отчество", 20}})};
    for (const db::Row& row : rows) {
        // The history number and the card number share one column: 123 and 45 are printed as
        // 123/45.
        const std::string history = row["NOMIB"].textOr("") + "/" + row["NUM_KARTA"].textOr("");
        // The rule goes above each row, and the closing lines of the stop supply the one under the
        // last row.
        lines.push_back(common::actRuler(kDashLine));
        lines.push_back(common::actTableRow({{history, 15},
                                             {row["FAMILY"].textOr(""), 20},
                                             {row["NAME"].textOr(""), 15},
                                             {row["FATHER"].textOr(""), 20}}));
    }
    stop(ctx, std::move(lines), {common::actRuler(kDashLine), "", "Подпись экономиста:"}, true);
    return false;
}

void warnDuplicateIds(BudgetRun& run)
{
    auto& ctx = run.ctx;
    const db::Row counts = budgetPackage(ctx).statement(reception::idCountsOfStacion, "Проверка двойных ID").one();
    // 10 IDs of which 9 are distinct mean that one is repeated; equal counts mean there are no
    // duplicates. The finding is a warning, and the run goes on.
    if (counts["IDS"].toInt() <= counts["DISTINCT_IDS"].toInt())
        return;
    ctx.act.writeLines({"В Н И М А Н И Е !", "Обнаружены двойные ID.",
                        "Прием отчета Н Е В О З М О Ж Е Н даже если ошибки будут не найдены и суммы "
                        "предоставленные ЛПУ и посчитанные в МИАЦ сойдутся.",
                        "Для исправления пакета ЛПУ следует обратиться к разработчикам программы, в которой "
                        "вводятся случаи лечения."});
    run.state.budgetActClean = false;
}

void warnRepeatedHistoryNumbers(BudgetRun& run)
{
    auto& ctx = run.ctx;
    std::string numbers;
    // The query groups by admission as well, so a number used again with another admission is not
    // reported. The repeated ones are joined into one line, such as 12/3, 15/3.
    for (const db::Row& row : periodRows(ctx, kSzMTL3, "Проверка номеров историй болезни"))
        numbers += (numbers.empty() ? "" : ", ") + row["NOMIB"].textOr("") + "/" + row["NUM_KARTA"].textOr("");
    if (numbers.empty())
        return;
    run.state.budgetActClean = false;
    // The mode changes only the wording: acceptance is impossible now, or will be when the report
    // is handed in.
    ctx.act.writeLine(accepting(ctx) ? "В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. "
                                       "Прием отчета Н Е В О З М О Ж Е Н."
                                     : "В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. "
                                       "Прием отчета будет Н Е В О З М О Ж Е Н.");
    ctx.act.writeLine("Номера историй болезни: " + numbers + ".");
}

// S6 when the period has no case.
bool selectCases(BudgetRun& run)
{
    auto& ctx = run.ctx;
    // The rows are kept in the state because the load later walks this same list; the cases are
    // not selected again.
    run.state.szStacion = periodRows(ctx, kSzStacion, "Выбор случаев");
    if (!run.state.szStacion.empty())
        return true;
    ctx.act.writeLine(kNoCaseLine);
    ctx.ui.message(kCaption, "Не найден ни одной больной относящийся к выбранному периоду", ui::MessageIcon::Question);
    // The act line and the message box have already given the reason, so the stop adds no lines
    // and no banner.
    stop(ctx, {}, {}, false);
    return false;
}

// Whether the selected cases have a budget ward stay, or the user wants
// them loaded all the same.
bool budgetStaysOrLoadAnyway(BudgetRun& run)
{
    auto& ctx = run.ctx;
    // A count without grouping returns exactly one row, so its first cell can be taken directly.
    // When the state already says to load without budget cases, the question is not asked.
    if (periodRows(ctx, kSzMtlOpl, "Выбор бюджетных движений").at(0).at(0).toInt() > 0 ||
        run.state.loadWithoutBudgetCases)
        return true;
    ctx.act.writeLine(kNoCaseLine);
    const auto answer = ctx.ui.ask(kCaption,
                                   "Не найден ни одной больной с формой оплаты бюджет.\n"
                                   "Все равно загрузить данные в базу?");
    // The answer stays in the state. On anything but Yes the caller skips to the summary, which is
    // not a fatal stop.
    run.state.loadWithoutBudgetCases = answer == ui::MessageButton::Yes;
    return run.state.loadWithoutBudgetCases;
}

// The cell as a number; anything else is an error naming the workbook and
// the cell.
double cellNumber(const std::string& text, const fs::path& book, const char* cell)
{
    // The finiteness test also refuses an infinity or a NaN, which would otherwise pass as a
    // number.
    if (const auto value = office::numberFromCellText(text); value && std::isfinite(*value))
        return *value;
    throw std::runtime_error("В книге " + book.string() + " ячейка " + cell + " не число: " + text);
}

// "Принять": the workbooks of the report (S1) and the invoice's total row
// (S5).
bool invoiceRead(BudgetRun& run)
{
    auto& ctx = run.ctx;
    auto& state = run.state;
    // This replaces the earlier value of packageFatal, which is false by now, since a raised one
    // has already ended the run.
    state.packageFatal = reception::writeMissingWorkbooks(ctx);
    if (state.packageFatal) {
        stopForMissingFiles(ctx);
        return false;
    }
    // The result is dereferenced without a test, so the check for missing workbooks above has to
    // come first and cover this file.
    const fs::path path = *inFolder(ctx, "sfakt" + ts(ctx) + ".xls");
    office::Workbook& book = reception::openRunWorkbook(ctx, path);
    const office::Sheet sheet = book.activeSheet();
    // Row 17 is read as the total row: A17 holds the label, C17 the bed days and I17 the sum. A
    // label without the word, or either figure left blank, is taken as a wrong layout and stops
    // the run.
    const std::string label = text::upperCase(common::trimText(sheet.text(17, 1)));
    const std::string bedDays = common::trimText(sheet.text(17, 3));
    const std::string sum = common::trimText(sheet.text(17, 9));
    state.packageFatal = label.find("ВСЕГО") == std::string::npos || bedDays.empty() || sum.empty();
    if (state.packageFatal) {
        stop(ctx, {"Неверный формат файла счет-фактуры! Дальнейший прием невозможен."}, {}, false);
        return false;
    }
    const double days = cellNumber(bedDays, path, "C17");
    // Bed days must be whole: 31 passes, 31.5 is an error. The limit of 1e9 keeps the value within
    // the range of int for the cast below.
    if (days != std::trunc(days) || std::fabs(days) > 1e9)
        throw std::runtime_error("В книге " + path.string() + " ячейка C17 не целое число: " + bedDays);
    state.invoiceBedDays = static_cast<int>(days);
    // Kept for the load, which stores it as SUM_SF of the registry row.
    state.invoiceSum = Money::fromDouble(cellNumber(sum, path, "I17"));
    reception::closeWorkbook(ctx, book);
    return true;
}

} // namespace

// Opens the package at the first call and keeps it in the context, which owns it; later calls
// return the same object. The reference is therefore valid only as long as the context holds it.
// In the checks the first use comes after the required files were found.
dbf::LocalSql& budgetPackage(ReceptionContext& ctx)
{
    if (!ctx.dbfPackageSql)
        ctx.dbfPackageSql = std::make_unique<dbf::LocalSql>(
            ctx.request.folder, std::vector<std::string>(budgetPackageTables.begin(), budgetPackageTables.end()));
    return *ctx.dbfPackageSql;
}

PackageOutcome budgetPackageChecks(BudgetRun& run)
{
    auto& ctx = run.ctx;
    auto& state = run.state;
    checkLicences(run);
    // Cleared here because the file checks below only raise it.
    state.packageFatal = false;
    if (!packageFilesPresent(run))
        return stopForMissingFiles(ctx);
    if (accepting(ctx))
        readRegisterVersion(run);
    // The order within the condition matters: the payment kind query names the OPLAT column, so
    // the structure check has to pass first.
    if (!mtlStructureSound(ctx) || !paymentKindsFilled(ctx))
        return PackageOutcome::Stopped;
    // Reached with the flag raised only when accepting without the register workbook. By then the
    // checks of mtl.dbf have passed, so a fault found there is reported in preference to the
    // missing workbook.
    if (state.packageFatal)
        return stopForMissingFiles(ctx);
    warnDuplicateIds(run);
    warnRepeatedHistoryNumbers(run);
    // The tables of duplicates and overlaps come before the case selection, so they are in the act
    // even when the run then stops for want of cases.
    run.stages.dbfCheckTables(run);
    if (!selectCases(run))
        return PackageOutcome::Stopped;
    if (!budgetStaysOrLoadAnyway(run))
        return PackageOutcome::SkipToSummary;
    // The invoice is read last and only when accepting, so a run that skips to the summary never
    // opens it.
    if (accepting(ctx) && !invoiceRead(run))
        return PackageOutcome::Stopped;
    // Left until every check has passed, so the window stays up for the questions and stops above.
    if (ctx.request.minimiseDuringRun)
        ctx.ui.minimiseMainWindow();
    return PackageOutcome::Load;
}

} // namespace quorin::budget
