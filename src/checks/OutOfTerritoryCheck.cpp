/*
 * Checks one month's out-of-territory cases in a registry folder and leaves a text protocol beside
 * the tables. checkOutOfTerritory first looks for the three tables; if one is absent, the protocol
 * names it and the run ends there. Otherwise checkCases reads the cases, groups ward stays and
 * representatives by case ID in memory and collects the finding lines. The protocol is written
 * before it is packed or shown, because both steps take it by path. Of the completed checks, only
 * one with findings is archived, offered for copying and shown.
 */
#include "checks/OutOfTerritoryCheck.h"

#include "checks/OutOfTerritoryFindings.h"
#include "common/SettingKeys.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/dbf/LocalSql.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/text/Codepage.h"
#include "platform/text/Trim.h"
#include "platform/ui/Ui.h"

#include <array>
#include <cstdio>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::checks {

namespace {

// The out-of-territory cases of the period and hospital type that have a ward
// stay paid by OMS. The columns are qualified because mtl.dbf has ID and
// ISHOD_LECE too.
constexpr const char* kIngStac =
    "select s.POL,s.DR,s.DOKUMENT,s.POLIS,s.SOCIUM,s.IN_STAC,s.OUT_STAC,s.RES_LECEN,s.ISHOD_LECE,s.DZ,s.D_SERIA,"
    "s.D_NOMBER,\n"
    "       s.POL_OBL,s.NUMBER,s.SERIA,s.F_STREET,s.F_NPUNKT,s.F_OKSM,s.F_DELEGAT,s.F_STATUS,s.F_DOCS,s.DATE_N,"
    "s.NOMIB,s.FAMILY,s.NAME,s.FATHER,\n"
    "       s.TIP_STAC,s.OBL,s.ID,s.DATE_E,s.F_PLACEW,s.VPOLIS\n"
    " from stacion.dbf s\n"
    "join mtl.dbf m on m.id=s.id\n"
    " where (s.POL_OBL<>:home) and\n"
    "       (((s.out_stac>=:ps) and (s.out_stac<=:pp) and (s.res_lecen<>6)) or\n"
    "       ((s.dz>=:ps) and (s.dz<=:pp) and (s.res_lecen=6))) and (m.oplat=1) and (s.tip_stac=:ts)\n"
    "group by s.POL,s.DR,s.DOKUMENT,s.POLIS,s.SOCIUM,s.IN_STAC,s.OUT_STAC,s.RES_LECEN,s.ISHOD_LECE,s.DZ,s.D_SERIA,"
    "s.D_NOMBER,\n"
    "       s.POL_OBL,s.NUMBER,s.SERIA,s.F_STREET,s.F_NPUNKT,s.F_OKSM,s.F_DELEGAT,s.F_STATUS,s.F_DOCS,s.DATE_N,"
    "s.NOMIB,s.FAMILY,s.NAME,s.FATHER,\n"
    "       s.TIP_STAC,s.OBL,s.ID,s.DATE_E,s.F_PLACEW,s.VPOLIS";

// The ward stays paid by OMS and the representatives, read once for all
// cases and handed to each case by its ID.
constexpr const char* kIngMtl = "select * from mtl.dbf\n"
                                "where oplat=1\n"
                                "order by ID, NOM_MTL";
// Sets no order, unlike the stays: of several representatives with one ID, checkCases takes the
// one read first.
constexpr const char* kIngParents = "select * from parents.dbf";

constexpr std::string_view kTitle = "Проверка иногородних";
// Serves twice: checkOutOfTerritory tests that these files exist, and checkCases opens the package
// with the same list. A table added to the SQL belongs here too.
constexpr std::array<std::string_view, 3> kPackageTables = {"stacion.dbf", "mtl.dbf", "parents.dbf"};

using RowsById = std::unordered_map<std::int64_t, std::vector<db::Row>>;

// Groups a query's rows by ID and keeps the query's order within each group. Rows with a null ID
// are left out, as they belong to no case. A key appears only together with its first row, so a
// group that is found is never empty.
RowsById rowsById(dbf::LocalSql& package, const char* sql, const char* step)
{
    RowsById rows;
    auto query = package.statement(sql, step);
    for (query.open(); query.next();) {
        if (const auto id = query.row()["ID"].optInt())
            rows[*id].push_back(query.row());
    }
    return rows;
}

// Pads with a leading zero, 7 becoming "07", which keeps the parts of the protocol's name at a
// fixed width.
std::string twoDigits(int value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// The month is printed without padding, so March 2021 reads "01.3.2021 по 31.3.2021". The last
// line but one announces errors in any case; a run without findings adds its own closing line at
// the end of the protocol.
std::vector<std::string> protocolHeader(const OutOfTerritoryRequest& request, DateTime start)
{
    const std::string month = std::to_string(request.month);
    const std::string year = std::to_string(request.year);
    const std::string lastDay = std::to_string(DateTime::daysInMonth(request.year, request.month));
    return {
        "Проверка отчета по иногородним",
        "",
        "ЛПУ: " + std::string(text::trimmed(request.hospitalName)),
        "Отчет за период с 01." + month + "." + year + " по " + lastDay + "." + month + "." + year,
        "Дата проверки: " + start.toDateText() + ". Время проверки: " + start.toTimeText() + ".",
        "",
        "Обнаружены ошибки заполнения:",
        "",
    };
}

void writeProtocol(const fs::path& protocol, const std::vector<std::string>& lines)
{
    // The whole text is assembled first and handed over in one atomic write, so no half-written
    // protocol is left under its final name. Lines are converted to code page 1251 and end in CR
    // LF.
    std::string bytes;
    for (const auto& line : lines)
        bytes += text::toCp1251(line) + "\r\n";
    os::writeFileAtomic(protocol, bytes);
}

// The flag is needed because lines is not empty even when nothing was found: each case adds its
// empty line.
struct CaseLines {
    std::vector<std::string> lines; // the findings of every case, each case closed by an empty line
    bool findings = false;
};

// The checks of every case, with the progress window over the main window.
CaseLines checkCases(const OutOfTerritoryRequest& request, ui::Ui& ui)
{
    dbf::LocalSql package(request.folder, std::vector<std::string>(kPackageTables.begin(), kPackageTables.end()));
    auto ingStac = package.statement(kIngStac, "Проверка иногородних: случаи");
    // The bounds are the first and last day of the month, for February 2024 the 1st and the 29th.
    // The query compares them with out_stac, or with dz when res_lecen is 6.
    ingStac.set("home", common::homeRegionCode)
        .set("ps", DateTime::fromDate(request.year, request.month, 1))
        .set("pp", DateTime::fromDate(request.year, request.month, DateTime::daysInMonth(request.year, request.month)))
        .set("ts", static_cast<int>(request.stacType));
    // The cases are read completely before the window opens, because their number sets the
    // progress maximum.
    const std::vector<db::Row> cases = ingStac.all();
    const RowsById stays = rowsById(package, kIngMtl, "Проверка иногородних: палаты");
    const RowsById parents = rowsById(package, kIngParents, "Проверка иногородних: представители");
    // A shared empty list for cases without stays. Being static and const, it lets caseStays below
    // bind by reference in both branches, without copying a case's rows.
    static const std::vector<db::Row> none;

    ui.setProgressText(std::string(kTitle));
    ui.setProgressMax(static_cast<int>(cases.size()));
    ui.setProgressPosition(0);
    ui.showProgressOverMainWindow(request.mode == common::Mode::Form ? ui::ProgressCaption::Forming
                                                                     : ui::ProgressCaption::Reception);
    CaseLines out;
    // The progress window must not outlive a failure: on any exception it is closed first, and the
    // exception then goes on to the caller.
    try {
        for (const db::Row& caseRow : cases) {
            const auto id = caseRow["ID"].toInt();
            const auto staysIt = stays.find(id);
            const auto& caseStays = staysIt == stays.end() ? none : staysIt->second;
            const auto parentIt = parents.find(id);
            // Null tells ingCaseFindings that the case has no representative. front() needs no
            // check, since rowsById stores no empty groups.
            const db::Row* representative = parentIt == parents.end() ? nullptr : &parentIt->second.front();

            const int caseStacType = static_cast<int>(caseRow["TIP_STAC"].intOr(0));
            std::vector<std::string> messages;
            // Findings of the stays come first, in NOM_MTL order, followed by those of the case as
            // a whole; the protocol keeps that order.
            for (const db::Row& stay : caseStays)
                for (auto& message : ingStayFindings(stay, caseStacType, request.hospitalLevel))
                    messages.push_back(std::move(message));
            // The stays are sorted by NOM_MTL, so the last element is the one with the highest
            // number. It is null when the case has none.
            const db::Row* lastStay = caseStays.empty() ? nullptr : &caseStays.back();
            for (auto& message : ingCaseFindings(caseRow, lastStay, representative))
                messages.push_back(std::move(message));
            if (!messages.empty()) {
                const std::string label = " - " + ingPatientLabel(caseRow);
                for (const auto& message : messages)
                    out.lines.push_back(label + message);
                out.findings = true;
            }
            // Added for a case without findings as well. Three cases with two findings in the
            // second give five lines: one empty, two messages, two empty.
            out.lines.emplace_back();
            ui.stepProgress();
            // Lets the windows handle pending events between cases, as the loop runs on the
            // calling thread.
            ui.processMessages();
        }
    } catch (...) {
        ui.closeProgress();
        throw;
    }
    ui.closeProgress();
    return out;
}

// The box of an archiver that is not there, naming the setting that names it.
std::string archiverNotFoundText(const std::string& rarCommand)
{
    const std::string key = common::settingKeyText(common::settingKey::rarCommand);
    // With an empty setting the search was for rar itself, so the text speaks of PATH; otherwise
    // it quotes the configured command.
    if (rarCommand.empty())
        return "Архиватор не найден: программы rar нет в каталогах PATH, а " + key +
               " не задан. Протокол не упакован в архив.";
    return "Архиватор не найден: нет программы, которую называет " + key + " (\"" + rarCommand +
           "\"). Протокол не упакован в архив.";
}

// Packs the protocol into an archive of its name with ".rar" beside it; true
// only when the archiver ended well and the archive is there. An archiver
// that cannot be found is told.
bool packProtocol(const fs::path& protocol, const fs::path& archive, const std::string& rarCommand, ui::Ui& ui)
{
    const std::string rar = os::findOpenCommand("rar", rarCommand);
    if (rar.empty()) {
        ui.message(std::string(kTitle), archiverNotFoundText(rarCommand), ui::MessageIcon::Warning);
        return false;
    }
    // The archive name is passed without an extension, and rar appends ".rar" itself. The result
    // has to match the path in archive, which is tested below.
    const fs::path base = protocol.parent_path() / protocol.stem();
    // The "a" command adds to an archive, and "-ep" stores the file without its folder path. A
    // nonzero exit code returns false without a message; only an archiver that was not found is
    // reported.
    if (os::runProgram(rar, {"a", "-ep", base.string(), protocol.string()}) != 0)
        return false;
    std::error_code ec;
    // The overload with an error code answers false on a file system error instead of throwing, so
    // a failed look counts as no archive.
    return fs::is_regular_file(archive, ec);
}

// The save dialog for a copy of the archive, which never replaces a file. It
// opens in the registry folder, beside the protocol.
void offerArchiveCopy(const fs::path& protocol, const fs::path& archive, ui::Ui& ui)
{
    ui::SaveFileRequest dialog;
    dialog.fileName = protocol.stem().string();
    dialog.directory = protocol.parent_path().string();
    // No value means that the dialog was cancelled. The archive beside the protocol stays as it
    // is.
    const auto chosen = ui.chooseSaveFile(dialog);
    if (!chosen)
        return;
    const std::string target = *chosen + ".rar";
    // The name proposed: the archive is there already.
    if (std::error_code ec; fs::equivalent(target, archive, ec))
        return;
    // A failed copy is reported and nothing more: the archive itself exists, so the run still
    // counts as archived.
    if (!os::copyFile(archive, target, true))
        ui.message(std::string(kTitle), "Не удалось скопировать файл " + archive.string() + " в " + target + ".",
                   ui::MessageIcon::Error);
}

} // namespace

// Day, month, year and time run together: 5 March 2021, 14:30:07 gives "Инг_05032021143007.txt".
// The name has no other dot, so stem() and replace_extension() cut off exactly ".txt".
std::string ingProtocolName(DateTime start)
{
    return "Инг_" + twoDigits(start.day()) + twoDigits(start.month()) + std::to_string(start.year()) +
           twoDigits(start.hour()) + twoDigits(start.minute()) + twoDigits(start.second()) + ".txt";
}

OutOfTerritoryOutcome checkOutOfTerritory(const OutOfTerritoryRequest& request, ui::Ui& ui)
{
    // The clock is read once, so the protocol's name and the date and time in its header agree.
    const DateTime start = request.now();
    OutOfTerritoryOutcome outcome;
    outcome.protocol = request.folder / ingProtocolName(start);
    std::vector<std::string> lines = protocolHeader(request, start);

    bool missing = false;
    // The loop goes on after a missing table, so that one protocol names them all.
    for (const auto table : kPackageTables) {
        if (!os::findFileCaseInsensitive(request.folder, table)) {
            lines.push_back(" - не найден файл " + std::string(table));
            missing = true;
        }
    }
    if (missing) {
        writeProtocol(outcome.protocol, lines);
        ui.showAct({.path = outcome.protocol.string()});
        return outcome;
    }

    // An exception from here leaves no protocol behind, since the file is written only after the
    // cases are done.
    CaseLines cases = checkCases(request, ui);
    outcome.findings = cases.findings;
    lines.insert(lines.end(), cases.lines.begin(), cases.lines.end());
    lines.emplace_back();
    if (!outcome.findings)
        lines.emplace_back("Ошибок не обнаружено");
    writeProtocol(outcome.protocol, lines);

    // A run without findings still leaves its protocol on disk, but it ends with a message box:
    // nothing is packed and the act is not shown.
    if (!outcome.findings) {
        ui.message(std::string(kTitle), "Ошибок заполнения не обнаружено", ui::MessageIcon::Information);
        return outcome;
    }
    const fs::path archive = fs::path(outcome.protocol).replace_extension(".rar");
    outcome.archived = packProtocol(outcome.protocol, archive, request.rarCommand, ui);
    if (outcome.archived)
        offerArchiveCopy(outcome.protocol, archive, ui);
    // Shown even when packing failed; saveAsRar then passes on that there is no archive.
    ui.showAct({.path = outcome.protocol.string(), .saveAsRar = outcome.archived});
    return outcome;
}

} // namespace quorin::checks
