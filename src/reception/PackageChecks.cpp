/*
 * Decides whether a DBF registry package is fit to be loaded, and writes what it finds into the
 * act. The stopping checks run first, from missing files through table structure to unfilled
 * payment kinds, since the later ones open the tables whose presence the earlier ones established.
 * Findings that do not stop the run, such as double IDs, repeated history numbers and overlaps,
 * are only written down afterwards. Licence checking is a separate entry that reads the expertise
 * database instead of the package. Both entries leave their outcome in the run's check state and
 * reset their own flag on entry.
 */
#include "reception/PackageChecks.h"

#include "checks/ConsistencyChecks.h"
#include "checks/Licences.h"
#include "common/ActTable.h"
#include "platform/db/Statement.h"
#include "platform/dbf/Table.h"
#include "platform/os/FileNames.h"
#include "reception/DbfPackage.h"

namespace quorin::reception {

using common::Mode;

namespace {

// Returns one row for each profile name and VOZRAST that the hospital has more than once for the
// stay type. The count is of joined rows, so two PROFIL entries with the same name and TIP_PROF
// also raise it.
constexpr const char* kLicenceDuplicates = "SELECT P.Name, PL.VOZRAST, CAST(COUNT(P.name) AS INTEGER) as CN\n"
                                           "from PASS_LPU pl, PROFIL p\n"
                                           "where\n"
                                           "  (pl.MZ in (1,3)) and\n"
                                           "  (pl.PROF_CODE=p.TIP_PROF) and\n"
                                           "  (pl.LPU_CODE=:lpu) and\n"
                                           "  (pl.TIP_STAC=:ts)\n"
                                           "group by P.Name, PL.VOZRAST\n"
                                           "having (CAST(COUNT(P.name) AS INTEGER)>1)";

// Complete local cases of the period and type with a ward stay whose payment
// kind is not filled.
const std::string kPaymentKindMissing = std::string("Select s.* from stacion.dbf s\nWhere\n") +
                                        completeCaseOfType + "  " + dischargedInPeriod +
                                        " and\n"
                                        "  (s.pol_obl = :home_region) and\n"
                                        "  (id in (select id from mtl.dbf where oplat is null or oplat<1))";

// History numbers given to more than one complete case of the period and type.
const std::string kRepeatedNomib = std::string("Select s.nomib from stacion.dbf s\nWhere\n") + completeCaseOfType +
                                   "  (s.father is not null) and\n"
                                   "  (s.dr is not null) and\n"
                                   "  (s.num_karta is not null) and\n  " +
                                   dischargedInPeriod +
                                   "\n"
                                   "group by s.nomib\n"
                                   "having CAST(count(*) AS INTEGER) > 1\n"
                                   "order by s.nomib";

// Four columns of 15, 20, 15 and 20 characters make 70, and their five bars bring the line to 75.
// Changing a column width in checkPaymentKindFilled means changing this too.
constexpr std::size_t kDashLine = 75;

const std::string kMissingFiles =
    "Дальнейший формирование/прием отчета не возможен, в связи с тем, что не найдены все необходимые файлы.";

std::string ts(const ReceptionContext& ctx)
{
    return std::to_string(static_cast<int>(ctx.request.stacType));
}

// Letter case is ignored, so "MTL.DBF" satisfies a search for "mtl.dbf".
bool inFolder(const ReceptionContext& ctx, const std::string& name)
{
    return os::findFileCaseInsensitive(ctx.request.folder, name).has_value();
}

// Expected files: a folder whose ZIP packages hold nothing of the payment
// kind, or a required file missing, stops the run. The act names what is
// missing and where and for which period it was looked for.
StageResult checkExpectedFiles(ReceptionContext& ctx)
{
    auto& checks = ctx.run.checks;
    std::string missing;
    // All missing files are gathered before stopping, so the act names them in one go. Which files
    // count depends on the start of the period.
    for (const std::string& file : requiredPackageFiles(ctx.request.dPS))
        if (!inFolder(ctx, file))
            missing += (missing.empty() ? "" : ", ") + file;
    const bool noPackage = !ctx.run.exchange.zipKindFound;
    if (noPackage)
        ctx.act.writeLine("В файле реестра не найдены данные по выбранному виду оплаты.");
    // The flag is stored as well as returned, and it is overwritten here, so the workbook check in
    // packageChecks has to come after this one.
    checks.packageFault = noPackage || !missing.empty();
    if (!checks.packageFault)
        return StageResult::Continue;
    FatalStop stop;
    stop.lines = {"", kMissingFiles};
    // When the packages held nothing of the payment kind, the list of missing files is left out,
    // and the act speaks of packages instead of files.
    if (!noPackage)
        stop.lines.push_back("Не найдены файлы: " + missing + ".");
    stop.lines.push_back(std::string(noPackage ? "Пакеты реестров" : "Файлы") + " искались в папке " +
                         ctx.request.folder + " для периода с " + ctx.request.dPS.toDateText() + " по " +
                         ctx.request.dPP.toDateText() + ".");
    stop.banner.failureMessage = "Ошибка записи версий в файл процессинга.";
    fatalStop(ctx, stop);
    return StageResult::Stop;
}

// The fields the loader needs from mtl.dbf and stacion.dbf.
StageResult checkStructure(ReceptionContext& ctx)
{
    struct Required {
        const char* table;
        std::vector<const char*> fields;
    };
    // The first missing field ends the check, so a fault in mtl.dbf means stacion.dbf is not
    // opened. The act names the table but not the field.
    for (const Required& required : {Required{"mtl.dbf", {"APPEND", "APP_KD", "VR_SPEC"}},
                                     Required{"stacion.dbf", {"VPOLIS", "MCOD", "HASH"}}}) {
        // Opening relies on checkExpectedFiles having passed: both tables are on its list for
        // periods from 1900 to 3000.
        const dbf::Table table = dbf::Table::openInFolder(ctx.request.folder, required.table);
        for (const char* field : required.fields) {
            if (table.hasField(field))
                continue;
            FatalStop stop;
            stop.lines = {"", "Формирование и прием отчета не возможен, в связи с тем, что не верная",
                          std::string("структура файла ") + required.table};
            fatalStop(ctx, stop);
            return StageResult::Stop;
        }
    }
    return StageResult::Continue;
}

// Local cases with a ward stay of no payment kind, listed.
StageResult checkPaymentKindFilled(ReceptionContext& ctx)
{
    // The statement picks cases through a subquery on ward stays, so a case with several unfilled
    // stays is listed once, and one unfilled stay among filled ones is enough. An empty payment
    // kind and a value below 1 both count as not filled.
    auto q = dbfPackage(ctx).statement(kPaymentKindMissing, "Проверка вида оплаты");
    q.set("tip_stac", static_cast<int>(ctx.request.stacType))
        .set("ps", ctx.request.dPS)
        .set("pp", ctx.request.dPP)
        .set("home_region", common::homeRegionCode);
    const auto rows = q.all();
    if (rows.empty())
        return StageResult::Continue;
    FatalStop stop;
    stop.lines = {"", "Формирование и прием отчета не возможен, в связи с тем, что",
                  "не у всех больных заполнен вид оплаты в mtl.dbf.", "", common::actRuler(kDashLine),
                  common::actTableRow({{"Ист.бол.", 15}, {"Фамилия", 20}, {"Имя", 15}, {"Отчество", 20}})};
    for (const db::Row& row : rows) {
        // A ruler goes before each row, and the closing lines add the last one, so the table is
        // closed on both sides whatever the number of rows.
        stop.lines.push_back(common::actRuler(kDashLine));
        // Empty database values become blank cells, so a case without a patronymic still keeps its
        // columns.
        stop.lines.push_back(common::actTableRow({{row["NOMIB"].textOr(""), 15},
                                                  {row["FAMILY"].textOr(""), 20},
                                                  {row["NAME"].textOr(""), 15},
                                                  {row["FATHER"].textOr(""), 20}}));
    }
    stop.closing = {common::actRuler(kDashLine), "", "Подпись экономиста:"};
    fatalStop(ctx, stop);
    return StageResult::Stop;
}

void warnDuplicateIds(ReceptionContext& ctx)
{
    const db::Row counts = dbfPackage(ctx).statement(idCountsOfStacion, "Проверка двойных ID").one();
    // More IDs than distinct IDs means at least one repeats: 10 against 9 gives the warning, 10
    // against 10 does not. The text says acceptance is impossible, but this function neither stops
    // the run nor sets a flag.
    if (counts["IDS"].toInt() <= counts["DISTINCT_IDS"].toInt())
        return;
    ctx.act.writeLines({"В Н И М А Н И Е !", "Обнаружены двойные ID.",
                        "Прием отчета Н Е В О З М О Ж Е Н даже если ошибки будут не найдены и суммы "
                        "предоставленные ЛПУ и посчитанные в VA RAZ сойдутся."});
}

void warnRepeatedHistoryNumbers(ReceptionContext& ctx)
{
    // Cases lacking FATHER, DR or NUM_KARTA are left out before counting, so a number shared by
    // one full and one incomplete case is not reported.
    auto q = dbfPackage(ctx).statement(kRepeatedNomib, "Проверка номеров историй болезни");
    q.set("tip_stac", static_cast<int>(ctx.request.stacType)).set("ps", ctx.request.dPS).set("pp", ctx.request.dPP);
    std::string numbers;
    // The statement groups by number, so each repeated number appears once in the list, in
    // ascending order, however many cases carry it.
    for (const db::Row& row : q.all())
        numbers += (numbers.empty() ? "" : ", ") + row["NOMIB"].toText();
    if (numbers.empty())
        return;
    // Both modes give the warning and carry on. Accepting words the refusal in the present tense,
    // forming in the future tense.
    ctx.act.writeLine(ctx.request.mode == Mode::Accept
                          ? "В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. "
                            "Прием отчета Н Е В О З М О Ж Е Н."
                          : "В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. "
                            "Прием отчета будет Н Е В О З М О Ж Е Н.");
    ctx.act.writeLine("Номера историй болезни: " + numbers + ".");
}

} // namespace

// Each entry holds a file name and the first and last day on which a period may start for the file
// to be required. The list is built on the first call and shared afterwards, so callers get a
// reference that stays valid.
const std::vector<rec1>& expectedPackageFiles()
{
    static const std::vector<rec1> files = {
        {"mtl.dbf", "01.01.1900", "01.01.3000"},     {"stacion.dbf", "01.01.1900", "01.01.3000"},
        {"operat.dbf", "01.01.1900", "01.01.3000"},  {"parents.dbf", "01.04.2009", "01.01.3000"},
        {"mtlusl.dbf", "01.01.2010", "01.05.2010"},  {"", "01.01.1900", "01.01.3000"},
        {"", "01.01.1900", "01.01.3000"},
    };
    return files;
}

std::vector<std::string> requiredPackageFiles(DateTime dPS)
{
    std::vector<std::string> required;
    const auto& files = expectedPackageFiles();
    // Only the first five entries are read, which keeps the nameless ones out of the result. A
    // file added after the fifth place would not be required until this bound is raised.
    for (std::size_t i = 0; i < 5; ++i) {
        const rec1& entry = files[i];
        // Both ends are included: a period starting 01.05.2010 still needs mtlusl.dbf, one
        // starting 02.05.2010 does not. The parsed dates are used without a test, so the texts in
        // the list must be valid dates.
        if (DateTime::parse(entry.validFrom)->days() <= dPS.days() && dPS.days() <= DateTime::parse(entry.validTo)->days())
            required.push_back(entry.fileName);
    }
    return required;
}

void checkLicences(ReceptionContext& ctx)
{
    auto& state = ctx.run.checks;
    // Cleared before the query, so a failure in it cannot leave the previous run's answer behind.
    state.licenceDuplicates = false;
    db::Statement q(ctx.expertise(), kLicenceDuplicates, "Проверка лицензий");
    q.set("lpu", ctx.request.curLpuId).set("ts", static_cast<int>(ctx.request.stacType));
    state.licenceDuplicates = !q.all().empty();
    // Expiring licences are looked at only when no duplicates exist. With duplicates, nothing is
    // written to the act here, and the flag is the only trace.
    if (!state.licenceDuplicates)
        ctx.act.writeLines(checks::warnExpiringLicences(ctx.expertise(), ctx.request.curLpuId, ctx.request.stacType,
                                                        ctx.request.receptionDate, ctx.ui));
}

StageResult packageChecks(ReceptionContext& ctx)
{
    auto& state = ctx.run.checks;
    // Cleared before the early return, so an XML exchange does not inherit a fault from an earlier
    // DBF run. None of the checks below apply to that exchange.
    state.packageFault = false;
    if (ctx.run.exchange.xmlExchange)
        return StageResult::Continue;
    if (checkExpectedFiles(ctx) == StageResult::Stop)
        return StageResult::Stop;
    if (ctx.request.mode == Mode::Accept) {
        // The workbook name carries the number of the stay type, so type 1 would look for
        // "sreestr1.xls".
        const std::string registryWorkbook = "sreestr" + ts(ctx) + ".xls";
        if (!inFolder(ctx, registryWorkbook)) {
            ctx.act.writeLine("Отсутствует файл " + registryWorkbook);
            // A missing workbook is noted but does not stop yet, so the structure and payment kind
            // checks can still report their own faults first.
            state.packageFault = true;
        }
    }
    // The order matters: the payment kind query reads the same tables, so it runs only once their
    // structure has been accepted.
    if (checkStructure(ctx) == StageResult::Stop || checkPaymentKindFilled(ctx) == StageResult::Stop)
        return StageResult::Stop;
    // Only the missing workbook can lead here, because checkExpectedFiles has already stopped the
    // run for its own faults.
    if (state.packageFault) {
        FatalStop stop;
        stop.lines = {"", acceptMissingFilesLine};
        // The failure message is emptied for this stop, unlike the one for missing package files,
        // which sets its own.
        stop.banner.failureMessage.clear();
        fatalStop(ctx, stop);
        return StageResult::Stop;
    }
    // From here on, findings go into the act and the result stays Continue, whatever is found.
    warnDuplicateIds(ctx);
    warnRepeatedHistoryNumbers(ctx);
    const common::ReportPeriod period{ctx.request.dPS, ctx.request.dPP};
    ctx.act.writeLines(checks::checkDbfDoubles(dbfPackage(ctx), period));
    ctx.act.writeLines(checks::checkDbfOverlaps(dbfPackage(ctx), period, ctx.request.stacType));
    return StageResult::Continue;
}

} // namespace quorin::reception
