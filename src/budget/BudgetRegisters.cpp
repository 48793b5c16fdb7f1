#include "budget/BudgetRegisters.h"

#include "common/Rounding.h"
#include "common/SettingKeys.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/office/Borders.h"
#include "platform/office/CellRange.h"
#include "platform/os/Executable.h"
#include "platform/os/FileNames.h"
#include "platform/os/IniFile.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"
#include "reception/FinalActText.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

// The fund's requisites: the row with ID 4, or the first row when there is
// none.
constexpr const char* ibtVIDIR = "select first 1 ADDRESS, PHONE, P_C, BANK, INN, KPP, BIKBANK from VIDIR\n"
                                 "order by iif(ID = 4, 0, 1), ID";

// The bed days and costs of the registry's budget stays as the cost run wrote
// them.
constexpr const char* sumSFAKT =
    "select coalesce(sum(KDOMS), 0) KD, coalesce(sum(OCNCOST), 0) COST, coalesce(sum(DOPCOST), 0) DOP\n"
    "from MTL where REPN = :p_REPN and OPLAT = 2";

// The bed profiles of the registry's budget stays, one row per profile name.
constexpr const char* szProf1 = "select distinct m.PR_OMS, p.NAME from MTL m\n"
                                "left join PROFIL p on p.TIP_PROF = m.PR_OMS\n"
                                "where m.REPN = :repn and m.OPLAT = 2\n"
                                "order by m.PR_OMS";

// The budget stays of one bed profile; stays without one make a profile too.
constexpr const char* szProf2 = "select m.KD, m.KDOMS, m.OCNCOST, m.DOPCOST, s.SOCIUM from MTL m\n"
                                "left join STACION s on s.ID_ILL = m.ID_ILL\n"
                                "where m.REPN = :repn and m.OPLAT = 2 and m.PR_OMS is not distinct from :pr_oms";

constexpr const char* kOfficeCaption = "Ошибка!";

const char* careKindText(common::StacType type)
{
    switch (type) {
    case common::StacType::RoundTheClock: return "стационарная медицинская помощь";
    case common::StacType::DayPolyclinic: return "дневной стационар при поликлинике";
    case common::StacType::AtHome: return "дневной стационар на дому";
    case common::StacType::DayHospital: return "дневной стационар при стационаре";
    }
    return "";
}

// What every register of the run shares.
struct Registers {
    BudgetRegistersStage& stage;
    office::Office& office;
    RegisterFiles& files;
    std::string n; // the hospital type's digit

    std::string name(const char* stem) const { return stem + n + ".xls"; }
    std::int32_t repn() const { return stage.exchange.curRepn; }
    const db::Row& hospital() const
    {
        if (!stage.request.hospital)
            throw std::logic_error("budget registers without a hospital");
        return *stage.request.hospital;
    }
    std::string hospitalText(std::string_view column) const { return common::trimText(hospital()[column].textOr("")); }
};

// The register's step in the progress window. The package's workbook of its
// name stays until the run ends (RegisterFiles).
void startRegister(const Registers& r, const std::string& progressText)
{
    r.stage.ui.setProgressText(progressText);
    r.stage.ui.setProgressPosition(0);
    r.stage.ui.processMessages();
}

// Where the user sets the template folder.
std::string templateSettingText()
{
    return "ключ " + std::string(common::settingKey::excelPath) + " файла Quorin.ini в папке программы " +
           os::executablePath().parent_path().string() + ".";
}

// The box names the folder looked in and where the user sets it.
std::string missingTemplateText(const std::string& dir, const char* name)
{
    const std::string setting = templateSettingText();
    if (dir.empty())
        return "Не найден шаблон " + std::string(name) + ": папка шаблонов не указана. Её задаёт " + setting;
    return "Не найден шаблон " + std::string(name) + " в папке " + dir + ". Папку шаблонов задаёт " + setting;
}

// The template of the register `stem`; a missing one is named in a box, and
// the act names the register not written.
std::optional<fs::path> findTemplate(const Registers& r, const char* name, const char* stem)
{
    const std::string& dir = r.stage.excelTemplateDir;
    if (auto found = os::findFileCaseInsensitive(dir, name))
        return found;
    const std::string text = missingTemplateText(dir, name);
    r.stage.act.writeLine("Реестр " + r.name(stem) + " не сформирован. " + text);
    r.stage.ui.message(kOfficeCaption, text, ui::MessageIcon::Warning);
    return std::nullopt;
}

// A template the office reads as something else (a text, a damaged file)
// ends the run, as any unreadable workbook does, saying where templates come
// from rather than how the office took it.
office::Workbook openTemplate(const Registers& r, const fs::path& file)
{
    try {
        return r.office.openAsTemplate(file);
    } catch (const office::NotAWorkbook&) {
        throw office::OfficeError("Шаблон " + file.filename().string() + " в папке " + r.stage.excelTemplateDir +
                                  " повреждён: он не открывается как книга Excel. Папку шаблонов задаёт " +
                                  templateSettingText());
    }
}

struct Cell {
    const char* name;
    std::string text;
};

void put(office::Sheet& sheet, const std::vector<Cell>& cells)
{
    for (const Cell& cell : cells) {
        const office::CellAddress at = office::cellAddress(cell.name);
        sheet.setValue(at.row, at.column, cell.text);
    }
}

std::string periodText(const common::RunRequest& request)
{
    return "с " + request.dPS.toDateText() + " по " + request.dPP.toDateText();
}

void saveRegister(const Registers& r, office::Workbook& book, const std::string& name)
{
    book.saveAs(r.files.draft(name));
    book.close();
    r.files.written(name);
}

void summaryRegister(const Registers& r)
{
    const auto& stage = r.stage;
    startRegister(r, "Формирование сводного реестра...");
    const auto found = findTemplate(r, "sfakt.xls", "Sfakt");
    if (!found)
        return;

    auto& tr = stage.expertise;
    const auto fundRow = db::Statement(tr, ibtVIDIR, "Реквизиты фонда").maybeOne();
    const auto fund = [&](std::string_view column) {
        return fundRow ? common::trimText((*fundRow)[column].textOr("")) : std::string();
    };
    const db::Row sums = db::Statement(tr, sumSFAKT, "Итоги сводного реестра").set("p_REPN", r.repn()).one();
    const std::string kd = std::to_string(sums["KD"].toInt());
    // The invoice total in whole kopecks, as the act's sums.
    const std::string cost = generalNumberText(
        common::roundKopecksHalfAwayFromZero(sums["COST"].toMoney() + sums["DOP"].toMoney()).toDouble());
    const std::string directorate =
        stage.iniFile ? stage.iniFile->readText(common::settingsSection, common::settingKey::healthDirectorate, "")
                      : "";

    office::Workbook book = openTemplate(r, *found);
    office::Sheet sheet = book.sheet(0);
    put(sheet, {
                   {"A1", "Сводный реестр № _____ от  ___________"},
                   {"B3", r.hospitalText("FNAME") + " (" + careKindText(stage.request.stacType) + ")"},
                   {"B4", r.hospitalText("ADR") + ", тел. " + r.hospitalText("PHONE_GLV")},
                   {"B5", r.hospitalText("P_C") + " " + r.hospitalText("BANK")},
                   {"B6", r.hospitalText("INN") + "/" + r.hospitalText("KPP")},
                   {"B7", r.hospitalText("BIKBANK")},
                   {"B9", directorate},
                   {"B10", fund("ADDRESS") + ", тел. " + fund("PHONE")},
                   {"B11", fund("P_C") + " " + fund("BANK")},
                   {"B12", fund("INN") + "/" + fund("KPP")},
                   {"B13", fund("BIKBANK")},
                   {"A16", "Оказанная медицинская помощь " + periodText(stage.request)},
                   {"C16", kd},
                   {"I16", cost},
                   {"A17", "ВСЕГО"},
                   {"C17", kd},
                   {"I17", cost},
                   {"A19", "Руководитель"},
                   {"B19", shortSignatoryName(r.hospitalText("GL_VR"))},
                   {"E19", "Главный бухгалтер"},
                   {"I19", shortSignatoryName(r.hospitalText("GL_BX"))},
                   {"A21", "М.П."},
               });
    sheet.setNumber(16, 5, 18);
    office::setRangeBorders(sheet, "A16", "I17");
    saveRegister(r, book, r.name("Sfakt"));
}

// The sums of one bed profile's stays, and of all of them.
struct ProfileTotals {
    std::int64_t kd = 0;
    std::int64_t kdoms = 0;
    Money ocncost;
    Money dopcost;
    int stays = 0;
    int social = 0; // stays of the social statuses the register counts

    void add(const db::Row& stay)
    {
        kd += stay["KD"].intOr(0);
        kdoms += stay["KDOMS"].intOr(0);
        ocncost += stay["OCNCOST"].moneyOr(Money());
        dopcost += stay["DOPCOST"].moneyOr(Money());
        ++stays;
        const std::string socium = stay["SOCIUM"].textOr("");
        for (const char* status : {"00", "05", "06", "07", "08", "09", "10"})
            if (socium == status) {
                ++social;
                break;
            }
    }
    ProfileTotals& operator+=(const ProfileTotals& o)
    {
        kd += o.kd;
        kdoms += o.kdoms;
        ocncost += o.ocncost;
        dopcost += o.dopcost;
        stays += o.stays;
        social += o.social;
        return *this;
    }
};

void profileRow(office::Sheet& sheet, int row, const std::string& label, const ProfileTotals& t)
{
    const std::vector<std::string> cells = {label,
                                            std::to_string(t.kd),
                                            std::to_string(t.kdoms),
                                            reception::fixedText((t.ocncost + t.dopcost).toDouble()),
                                            reception::fixedText(t.ocncost.toDouble()),
                                            reception::fixedText(t.dopcost.toDouble()),
                                            std::to_string(t.stays),
                                            std::to_string(t.social)};
    for (std::size_t column = 0; column < cells.size(); ++column)
        sheet.setValue(row, static_cast<int>(column) + 1, cells[column]);
}

void profileRegister(const Registers& r)
{
    const auto& stage = r.stage;
    startRegister(r, "Формирование реестра профилей коек...");
    const auto found = findTemplate(r, "profils.xls", "Profils");
    if (!found)
        return;

    auto& tr = stage.expertise;
    const std::vector<db::Row> profiles = db::Statement(tr, szProf1, "Профили коек реестра").set("repn", r.repn()).all();
    db::Statement stays(tr, szProf2, "Случаи профиля койки");
    stays.set("repn", r.repn());

    office::Workbook book = openTemplate(r, *found);
    office::Sheet sheet = book.sheet(0);
    put(sheet, {{"A1", "Реестр коек по профилю " + periodText(stage.request)},
                {"A3", r.hospitalText("NAME") + " (" + careKindText(stage.request.stacType) + ")"}});
    stage.ui.setProgressMax(static_cast<int>(profiles.size()));
    ProfileTotals grand;
    int row = 7;
    for (const db::Row& profile : profiles) {
        ProfileTotals totals;
        for (const db::Row& stay : stays.set("pr_oms", profile["PR_OMS"]).all())
            totals.add(stay);
        grand += totals;
        profileRow(sheet, row, common::trimText(profile["NAME"].textOr("")), totals);
        ++row;
        stage.ui.stepProgress();
        stage.ui.processMessages();
    }
    profileRow(sheet, row, "Итого:", grand);
    office::setRangeBorders(sheet, "A7", "H" + std::to_string(row));
    saveRegister(r, book, r.name("Profils"));
}

// No workbook of its own: the package's goes with the others at the run's end.
void patientRegister(const Registers& r)
{
    startRegister(r, "Формирование реестра пролеченных больных...");
}

// The run ends here: what it wrote stays as written, with the box's reason,
// what it left uncommitted goes when the run leaves.
StageResult officeUnavailable(BudgetStage& stage)
{
    const char* reason = "Выгрузка в Excel не возможна!";
    stage.ui.message(kOfficeCaption, reason, ui::MessageIcon::Error);
    stage.act.writeLine(reason);
    stage.act.close();
    stage.ui.closeProgress();
    stage.ui.restoreMainWindow();
    return StageResult::Stop;
}

} // namespace

StageResult budgetRegisters(BudgetRegistersStage& stage, const RegisterOffice& how)
{
    std::unique_ptr<office::Office> own;
    office::Office* office = how.office;
    if (!office) {
        try {
            own = std::make_unique<office::Office>(how.options);
        } catch (const office::OfficeError&) {
            return officeUnavailable(stage);
        }
        office = own.get();
    }
    const std::string n = std::to_string(static_cast<int>(stage.request.stacType));
    RegisterFiles& files = stage.state.registerFiles;
    files.begin(stage.request.folder, n, stage.exchange.curRepn);
    const Registers registers{stage, *office, files, n};
    summaryRegister(registers);
    profileRegister(registers);
    patientRegister(registers);
    return StageResult::Continue;
}

std::string shortSignatoryName(std::string_view fullName)
{
    const std::string s = common::trimText(fullName);
    if (s.empty() || s.find('.') != std::string::npos)
        return s;
    // The surname with its blank and the next character, then the first
    // character after the next blank of the rest (or the rest's first).
    const std::size_t blank = s.find(' ');
    const std::size_t from = blank == std::string::npos ? 0 : blank + 1;
    std::string out = s.substr(0, from) + std::string(text::firstCharacters(std::string_view(s).substr(from), 1)) + ".";
    const std::string_view rest = std::string_view(s).substr(from);
    const std::size_t next = rest.find(' ');
    out += std::string(text::firstCharacters(rest.substr(next == std::string_view::npos ? 0 : next + 1), 1)) + ".";
    return out;
}

} // namespace quorin::budget
