// The out-of-territory check over packages written by the test: the protocol
// compared whole, what the user is shown, and the archiver.
#include "checks/OutOfTerritoryCheck.h"
#include "platform/dbf/Table.h"
#include "platform/os/Files.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <variant>

using namespace quorin;
using namespace quorin::checks;
namespace fs = std::filesystem;

namespace {

using dbf::FieldType;
using Field = std::variant<std::monostate, std::int64_t, std::string, DateTime>;
using Fields = std::map<std::string, Field>;

DateTime date(int year, int month, int day)
{
    return DateTime::fromDate(year, month, day);
}

// A case that passes every check: an adult from territory 2700, discharged in
// March 2024 from round-the-clock care, one ward stay paid by OMS.
const Fields cleanCase = {
    {"NOMIB", "123"},   {"FAMILY", "Иванов"},    {"NAME", "петр"},         {"FATHER", " Сергеевич"},
    {"POL", 1},         {"DR", date(1960, 5, 15)}, {"DOKUMENT", 14},       {"POLIS", "2001"},
    {"SOCIUM", 1},      {"IN_STAC", date(2024, 3, 5)}, {"OUT_STAC", date(2024, 3, 15)}, {"RES_LECEN", 1},
    {"ISHOD_LECE", 1},  {"D_SERIA", "45 06"},    {"D_NOMBER", "123456"},   {"POL_OBL", "2700"},
    {"NUMBER", "123456789"}, {"F_OKSM", "643"},  {"F_STATUS", 1},          {"F_DOCS", 14},
    {"TIP_STAC", 1},    {"OBL", "2700"},         {"VPOLIS", 1},
};
// RES_LECHEN and ISHOD_LECE equal the case's RES_LECEN and ISHOD_LECE. They have to, because the
// last stay's result and outcome are compared with the case, and a difference in either is a
// finding of its own.
const Fields cleanStay = {
    {"OPLAT", 1},      {"VIDMTL", 0},     {"STAN_OBSL", 1},  {"STAN_LECEN", 2}, {"KACH_MES", 1},
    {"KURACIA", 1},    {"EXTREN", 0},     {"INTERRUPT", 0},  {"RES_LECHEN", 1}, {"ISHOD_LECE", 1},
    {"PROFILE", 5},    {"STAC_DIAG", "I10"}, {"KOD_MES", 3500000}, {"MES_ACC3", 0}, {"ACCOMP_L3", 0},
    {"INTENSIV", 0},   {"REANIM", 0},     {"VR_SPEC", "27"}, {"APPEND", 0},     {"APP_KD", 0},
};
// OBL repeats the case's 2700, since a representative living in another territory than the child
// is reported.
const Fields cleanParent = {
    {"FAMILY", "Иванова"}, {"NAME", "Анна"}, {"FATHER", "Петровна"}, {"DR", date(1985, 1, 2)},
    {"NUMBER", "2750000000000002"}, {"OBL", "2700"},
};

// Each entry gives name, type, width and decimals. A name used in a Case must have a column here,
// because writeTable sets fields by name. Widths of text count bytes, and Cp866 takes one byte for
// a Cyrillic letter.
const std::vector<dbf::FieldDef> stacionFields = {
    {"ID", FieldType::Numeric, 10, 0},       {"NOMIB", FieldType::Character, 10, 0},
    {"FAMILY", FieldType::Character, 25, 0}, {"NAME", FieldType::Character, 20, 0},
    {"FATHER", FieldType::Character, 20, 0}, {"POL", FieldType::Numeric, 1, 0},
    {"DR", FieldType::Date, 8, 0},           {"DOKUMENT", FieldType::Numeric, 2, 0},
    {"POLIS", FieldType::Character, 5, 0},   {"SOCIUM", FieldType::Numeric, 2, 0},
    {"IN_STAC", FieldType::Date, 8, 0},      {"OUT_STAC", FieldType::Date, 8, 0},
    {"RES_LECEN", FieldType::Numeric, 3, 0}, {"ISHOD_LECE", FieldType::Numeric, 3, 0},
    {"DZ", FieldType::Date, 8, 0},           {"D_SERIA", FieldType::Character, 10, 0},
    {"D_NOMBER", FieldType::Character, 10, 0}, {"POL_OBL", FieldType::Character, 4, 0},
    {"NUMBER", FieldType::Character, 20, 0}, {"SERIA", FieldType::Character, 10, 0},
    {"F_STREET", FieldType::Character, 20, 0}, {"F_NPUNKT", FieldType::Character, 20, 0},
    {"F_OKSM", FieldType::Character, 3, 0},  {"F_DELEGAT", FieldType::Character, 1, 0},
    {"F_STATUS", FieldType::Numeric, 2, 0},  {"F_DOCS", FieldType::Numeric, 2, 0},
    {"DATE_N", FieldType::Date, 8, 0},       {"TIP_STAC", FieldType::Numeric, 1, 0},
    {"OBL", FieldType::Character, 4, 0},     {"DATE_E", FieldType::Date, 8, 0},
    {"F_PLACEW", FieldType::Character, 30, 0}, {"VPOLIS", FieldType::Numeric, 1, 0},
};
// ID ties a stay to its case and NOM_MTL orders the stays within it. The treatment result is
// spelled RES_LECHEN here but RES_LECEN in the table of cases, so an override has to use the
// spelling of its own table.
const std::vector<dbf::FieldDef> mtlFields = {
    {"ID", FieldType::Numeric, 10, 0},        {"NOM_MTL", FieldType::Numeric, 2, 0},
    {"OPLAT", FieldType::Numeric, 1, 0},      {"VIDMTL", FieldType::Numeric, 1, 0},
    {"STAN_OBSL", FieldType::Numeric, 1, 0},  {"STAN_LECEN", FieldType::Numeric, 1, 0},
    {"KACH_MES", FieldType::Numeric, 1, 0},   {"KURACIA", FieldType::Numeric, 1, 0},
    {"EXTREN", FieldType::Numeric, 1, 0},     {"INTERRUPT", FieldType::Numeric, 1, 0},
    {"RES_LECHEN", FieldType::Numeric, 3, 0}, {"ISHOD_LECE", FieldType::Numeric, 3, 0},
    {"PROFILE", FieldType::Numeric, 3, 0},    {"STAC_DIAG", FieldType::Character, 7, 0},
    {"KOD_MES", FieldType::Numeric, 12, 0},   {"MES_ACC3", FieldType::Numeric, 12, 0},
    {"ACCOMP3", FieldType::Character, 7, 0},  {"ACCOMP_L3", FieldType::Numeric, 3, 0},
    {"INTENSIV", FieldType::Numeric, 3, 0},   {"REANIM", FieldType::Numeric, 12, 0},
    {"VR_SPEC", FieldType::Character, 9, 0},  {"APPEND", FieldType::Numeric, 1, 0},
    {"APP_KD", FieldType::Numeric, 3, 0},
};
// ID ties a representative to the case. The test writes at most one row here for a case.
const std::vector<dbf::FieldDef> parentsFields = {
    {"ID", FieldType::Numeric, 10, 0},       {"FAMILY", FieldType::Character, 25, 0},
    {"NAME", FieldType::Character, 20, 0},   {"FATHER", FieldType::Character, 20, 0},
    {"DR", FieldType::Date, 8, 0},           {"NUMBER", FieldType::Character, 20, 0},
    {"OBL", FieldType::Character, 4, 0},
};

// A case: its fields and those of its stays and representative, each over the
// clean ones.
struct Case {
    Fields fields;
    // One stay without changes, so a case that names no stays still gets a clean one.
    std::vector<Fields> stays = {{}};
    // nullopt writes no representative at all, while an empty map would write the clean one
    // unchanged.
    std::optional<Fields> parent = std::nullopt;
};

// Returns a copy, so the shared clean records stay as they are. A changed name replaces the base
// value and a new one is added; mapping a name to monostate blanks a field that the base fills.
Fields over(const Fields& base, const Fields& changes)
{
    Fields out = base;
    for (const auto& [name, value] : changes)
        out[name] = value;
    return out;
}

void writeTable(const fs::path& file, const std::vector<dbf::FieldDef>& defs, const std::vector<Fields>& rows)
{
    auto table = dbf::Table::create(file, defs, dbf::CodePage::Cp866);
    for (const Fields& row : rows) {
        auto record = table.newRecord();
        for (const auto& [name, value] : row) {
            // The type held by the variant picks the setter. monostate matches none of the
            // branches, so the field stays as newRecord left it; that is how the entries below get
            // an empty birth date or an empty code.
            if (const auto* i = std::get_if<std::int64_t>(&value))
                record.setInteger(name, *i);
            else if (const auto* s = std::get_if<std::string>(&value))
                record.setText(name, *s);
            else if (const auto* d = std::get_if<DateTime>(&value))
                record.setDate(name, *d);
        }
        table.append(record);
    }
    // The table is closed before the check opens the same file.
    table.close();
}

// The package of the cases (IDs from 1, stays numbered from 1) in the folder.
void writePackage(const fs::path& folder, const std::vector<Case>& cases, bool withParents = true)
{
    std::vector<Fields> stacion, mtl, parents;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::int64_t id = static_cast<std::int64_t>(i) + 1;
        // Overrides are laid on last: the clean record, then the ID, then what the case names. For
        // the second case of a package with POL set to 0 that gives ID 2, POL 0 and the clean
        // values elsewhere.
        stacion.push_back(over(over(cleanCase, {{"ID", id}}), cases[i].fields));
        for (std::size_t n = 0; n < cases[i].stays.size(); ++n)
            mtl.push_back(over(over(cleanStay, {{"ID", id}, {"NOM_MTL", static_cast<std::int64_t>(n) + 1}}),
                               cases[i].stays[n]));
        // Cases without a representative leave no row, so parents.dbf may be written with no
        // records.
        if (cases[i].parent)
            parents.push_back(over(over(cleanParent, {{"ID", id}}), *cases[i].parent));
    }
    fs::create_directories(folder);
    writeTable(folder / "stacion.dbf", stacionFields, stacion);
    writeTable(folder / "mtl.dbf", mtlFields, mtl);
    // Leaving the table out gives a package with a missing file, which differs from one whose
    // parents.dbf is empty.
    if (withParents)
        writeTable(folder / "parents.dbf", parentsFields, parents);
}

// A fixed moment makes the file name and the header predictable. The name joins day, month, year
// and time with leading zeros: 02 04 2024 09 05 07. The header prints the same hour as 9.
const DateTime checkStart = DateTime::fromDateTime(2024, 4, 2, 9, 5, 7);
const std::string protocolName = "Инг_02042024090507.txt";
// Built from "Иванов", "петр" and " Сергеевич" of the clean case: the surname goes to upper case,
// the initials are capitals, and the blank before the patronymic does not become the initial.
const std::string label = " - ИВАНОВ П.С. (№ ист.бол. 123)";

OutOfTerritoryRequest march2024(const fs::path& folder)
{
    OutOfTerritoryRequest request;
    request.folder = folder;
    request.month = 3;
    request.year = 2024;
    // The blanks around the name are gone in the expected header line "ЛПУ: ГБ №1".
    request.hospitalName = "  ГБ №1 ";
    request.hospitalLevel = "К";
    // The path names no program, so unless a test sets another command, a run with findings ends
    // with the box about the missing archiver.
    request.rarCommand = "/nonexistent/rar";
    request.now = [] { return checkStart; };
    return request;
}

std::vector<std::string> header()
{
    // The month appears without a leading zero in the period, "01.3.2024", but with one in the
    // date of the check, "02.04.2024". The last day, 31, belongs to the requested month.
    return {
        "Проверка отчета по иногородним",
        "",
        "ЛПУ: ГБ №1",
        "Отчет за период с 01.3.2024 по 31.3.2024",
        "Дата проверки: 02.04.2024. Время проверки: 9:05:07.",
        "",
        "Обнаружены ошибки заполнения:",
        "",
    };
}

// The protocol as written: Windows-1251 lines, each ended by CR LF.
std::vector<std::string> readProtocol(const fs::path& file)
{
    const auto bytes = os::readWholeFile(file);
    // An unreadable file yields a marker line, so the comparison fails with a clear difference
    // instead of ending on an empty optional.
    if (!bytes)
        return {"<no protocol>"};
    const std::string text = text::fromCp1251(*bytes);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) {
            // A last line without CR LF is kept but labelled, so a missing line end fails the
            // comparison instead of passing unnoticed.
            lines.push_back("<unterminated> " + text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        // Skips the two bytes of CR LF. "A\r\n\r\n" yields "A" and then an empty line, and reading
        // stops at the end without adding a third.
        at = end + 2;
    }
    return lines;
}

bool hasNoLoneLineFeed(const fs::path& file)
{
    // Complements readProtocol, which splits at CR LF and would leave a lone line feed inside a
    // line. "a\r\n" passes and "a\n" does not. A missing file reads as empty and passes, so this
    // check means something only beside the comparison of lines.
    const auto bytes = os::readWholeFile(file).value_or("");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    return true;
}

class OutOfTerritoryCheckTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Initialised from dir, so it has to be declared after it. The folder itself does not exist
    // until writePackage creates it.
    fs::path folder = dir / "GB1";
};

// Each entry is a package and the protocol it must give. The loop writes the tables, runs the
// check once and compares the whole file, so a finding that is extra, absent or out of order
// fails.
TEST_F(OutOfTerritoryCheckTest, ProtocolsOfPackages)
{
    struct Entry {
        const char* what;
        std::vector<Case> cases;
        // A checked case adds its findings and then one empty line. A clean case is therefore a
        // lone empty string, and a case outside the check adds nothing.
        std::vector<std::string> caseLines; // after the header, without the closing lines
        // The hospital type requested from the check; cases with another TIP_STAC are passed over.
        common::StacType type = common::StacType::RoundTheClock;
        const char* level = "К";
    };
    const std::vector<std::string> noLines;
    // Braces nest as case fields, stays, representative. Where several cases are checked, their
    // birth dates differ to fix the order of the protocol. One value can give two findings: a
    // stay's RES_LECHEN of 7 is impossible in itself and also differs from the case's 1. Ages
    // count to the admission on 5 March 2024: born 5 March 2010 is exactly 14, born 25 January
    // 2014 is 10 years and 40 days, and born 3 February 2024 is 31 days, just under the limit of
    // 32.
    const Entry entries[] = {
        {"a clean case", {{}}, {""}},
        {"every finding of a ward stay, in order, at a town hospital",
         {{{}, {{{"STAN_OBSL", 5},  {"STAN_LECEN", 0}, {"KACH_MES", 3},  {"KURACIA", 4},    {"EXTREN", 2},
                 {"INTERRUPT", 2},  {"RES_LECHEN", 7}, {"ISHOD_LECE", 0}, {"PROFILE", 0},  {"STAC_DIAG", "  "},
                 {"KOD_MES", 6000001}, {"MES_ACC3", 1}, {"ACCOMP3", "I20"}, {"ACCOMP_L3", 1}, {"INTENSIV", 1},
                 {"REANIM", 0},     {"VR_SPEC", ""},   {"APPEND", 1},     {"APP_KD", 0}}}}},
         {label + ": невозможное зн. поля \"Объём обследования\" ",
          label + ": невозможное зн. поля \"Объём лечения\" ",
          label + ": невозможное зн. поля \"Критерии качества стандарта медицинской помощи\" ",
          label + ": невозможное зн. поля \"Категория сложности курации\" ",
          label + ": невозможное зн. поля \"Экстренность\" ",
          label + ": невозможное зн. поля \"Законченность случая\" ",
          label + ": невозможное зн. поля \"Результат госпитализации\" ",
          label + ": невозможное зн. поля \"Исход госпитализации\" ",
          label + ": Отсутствие профиля в МТЛ",
          label + ": Отсутствие диагноза в МТЛ",
          label + ": Несоответствие кода МЭС типу стационара ",
          label + ": Кол-во соп.заб.прев.допуст.кол-во для город.и район.уровней",
          label + ": Нет кода МЭС по реанимации",
          label + ": У иногороднего больного не указана специальность врача",
          label + ": Не указано кол-во дней совместного нахождения с ребенком одного из родителей",
          label + ": Несоот.рез.леч.по стац.карте и посл.МТЛ. ",
          label + ": Несоот.исход.леч.по стац.карте и посл.МТЛ. ",
          ""},
         common::StacType::RoundTheClock,
         "Г"},
        {"the accompanying diagnoses counted at town and district hospitals only; an empty code is 0",
         {{{}, {{{"MES_ACC3", 1}, {"ACCOMP3", "I20"}, {"ACCOMP_L3", 1}, {"KOD_MES", std::monostate{}}}}}},
         {label + ": Несоответствие кода МЭС типу стационара ", ""}},
        {"every finding of a case and its representative, in order",
         {// Ordered by sex, then birth date, as the cases are grouped.
          {{{"DOKUMENT", 3}, {"F_DOCS", 0}, {"F_STATUS", 5}, {"F_PLACEW", " "}, {"NUMBER", ""}, {"NOMIB", "1"}}},
          {{{"VPOLIS", 3}, {"D_SERIA", ""}, {"D_NOMBER", ""}, {"DOKUMENT", 1}, {"F_DOCS", 0},
            {"NUMBER", "2750000000000001"}, {"DR", date(1970, 1, 1)}, {"NOMIB", "2"}}},
          {{{"DOKUMENT", 15}, {"POL", 3}, {"DR", std::monostate{}}, {"NUMBER", ""}, {"D_NOMBER", ""},
            {"D_SERIA", ""}, {"POLIS", "0"}, {"F_STATUS", 0}, {"F_OKSM", ""}, {"F_DOCS", 8}, {"NOMIB", "3"}},
           {{}},
           Fields{{"FAMILY", ""}, {"NAME", " "}, {"FATHER", ""}, {"DR", std::monostate{}}, {"NUMBER", ""},
                  {"OBL", ""}}}},
         {" - ИВАНОВ П.С. (№ ист.бол. 1): У иногороднего больного не указан тип паспорта",
          " - ИВАНОВ П.С. (№ ист.бол. 1): У иногороднего больного не указано место работы/учёбы ",
          "",
          "",
          " - ИВАНОВ П.С. (№ ист.бол. 3): невозможное зн. поля \"Тип документа\" ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): невозможное зн. поля \"Биологический пол пациента\" ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): Отсутствие даты рождения\" ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): Не записан ни один документ\" ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): Отсутствует код страховой компании",
          " - ИВАНОВ П.С. (№ ист.бол. 3): У иногороднего больного не указан социальный статус",
          " - ИВАНОВ П.С. (№ ист.бол. 3): У иногороднего больного не указано гражданство",
          " - ИВАНОВ П.С. (№ ист.бол. 3): Не записан паспорт у иногороднего больного ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не заполнена фамилия",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не заполнено имя ",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не заполнено отчество",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не заполнена дата рождения",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не заполнена серия, номер полиса",
          " - ИВАНОВ П.С. (№ ист.бол. 3): В данных представителя не указана область проживания",
          " - ИВАНОВ П.С. (№ ист.бол. 3): Несовпадение области проживания представителя и ребенка",
          ""}},
        {"stays other than VIDMTL 0 go unchecked, and a last such stay is not compared",
         {{{{"RES_LECEN", 2}, {"ISHOD_LECE", 3}},
           {{}, {{"VIDMTL", 1}, {"STAN_OBSL", 9}, {"PROFILE", 0}, {"RES_LECHEN", 4}, {"VR_SPEC", ""}}}},
          {{{"RES_LECEN", 2}, {"DR", date(1961, 1, 1)}},
           {{{"VIDMTL", 1}, {"PROFILE", 0}}, {{"RES_LECHEN", 3}, {"ISHOD_LECE", 1}}}}},
         {"", label + ": Несоот.рез.леч.по стац.карте и посл.МТЛ. ", ""}},
        {"hospital type 3 takes its own range of standard codes",
         {{{{"TIP_STAC", 3}}, {{{"KOD_MES", 6500000}}}},
          {{{"TIP_STAC", 3}, {"DR", date(1961, 1, 1)}}, {{{"KOD_MES", 3500000}}}}},
         {"", label + ": Несоответствие кода МЭС типу стационара ", ""},
         common::StacType::AtHome},
        {"a 16-character policy number is not checked against the document patterns",
         {{{{"NUMBER", "2750000000000001"}, {"D_SERIA", "4506"}}},
          {{{"NUMBER", "123456789"}, {"D_SERIA", "4506"}, {"DR", date(1961, 1, 1)}}}},
         {"", label + ": Ошибка в заполнении документа(№14): 4506 123456", ""}},
        {"a passport at 14 years passes, at 10 years and 40 days it fails, under 32 days it passes",
         {{{{"DR", date(2010, 3, 5)}}},
          {{{"DR", date(2014, 1, 25)}}},
          {{{"DR", date(2024, 2, 3)}}}},
         {"", label + ": У иногороднего больного до 14 лет не может быть паспорта.", "", ""}},
        {"cases outside the check: local, of April, paid otherwise, of another type; outcome 6 dated in March "
         "is in",
         {{{{"POL_OBL", "1137"}, {"POL", 0}}},
          {{{"OUT_STAC", date(2024, 4, 1)}, {"POL", 0}}},
          {{{"POL", 0}}, {{{"OPLAT", 2}}}},
          {{{"TIP_STAC", 2}, {"POL", 0}}},
          {{{"OUT_STAC", date(2024, 4, 3)}, {"RES_LECEN", 6}, {"DZ", date(2024, 3, 31)}, {"POL", 0}},
           {{{"RES_LECHEN", 6}}}}},
         {label + ": невозможное зн. поля \"Биологический пол пациента\" ", ""}},
    };

    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        // A new folder for each entry. The clock is fixed, so the protocols share one name and
        // would otherwise meet in the same place.
        test::TempDir packageDir;
        writePackage(packageDir.path(), e.cases);
        ui::ScriptedUi ui;
        auto request = march2024(packageDir.path());
        request.stacType = e.type;
        request.hospitalLevel = e.level;
        // No text in the expected lines means no findings. This one flag decides which box is
        // expected, how the protocol closes and what outcome.findings must be.
        const bool clean = std::all_of(e.caseLines.begin(), e.caseLines.end(), [](auto& l) { return l.empty(); });
        if (clean)
            ui.expectMessage("Ошибок заполнения не обнаружено");
        else
            ui.expectMessage("Архиватор не найден"); // the request's RarCommand names no program

        const auto outcome = checkOutOfTerritory(request, ui);
        ui.verify();

        std::vector<std::string> expected = header();
        expected.insert(expected.end(), e.caseLines.begin(), e.caseLines.end());
        // One more empty line follows the last case, besides the one that closes the case itself.
        // A clean protocol then ends with a closing sentence; one with findings has none.
        expected.emplace_back();
        if (clean)
            expected.emplace_back("Ошибок не обнаружено");
        EXPECT_EQ(outcome.protocol, packageDir.path() / protocolName);
        // The lines are compared as a whole and in order, after conversion from Windows-1251, so
        // the literals above can be written as plain text.
        EXPECT_EQ(readProtocol(outcome.protocol), expected);
        EXPECT_TRUE(hasNoLoneLineFeed(outcome.protocol));
        EXPECT_EQ(outcome.findings, !clean);
        // False on both paths: a clean protocol is not packed, and with findings there is no
        // archiver to pack it.
        EXPECT_FALSE(outcome.archived);

        // One gauge step per case checked, closed at the end.
        const auto& progress = ui.progress();
        EXPECT_EQ(progress.shows, 1);
        EXPECT_EQ(progress.text, "Проверка иногородних");
        EXPECT_EQ(progress.caption, "Прием отчета");
        // Compared with the maximum and not with a number, as the entries differ in how many cases
        // they check.
        EXPECT_EQ(progress.position, progress.maximum);
        EXPECT_FALSE(progress.visible);
        ASSERT_EQ(ui.messages().size(), 1u);
        if (clean) {
            EXPECT_EQ(ui.messages()[0].request.caption, "Проверка иногородних");
            EXPECT_EQ(ui.messages()[0].request.icon, ui::MessageIcon::Information);
            // A clean result ends with the box alone; the protocol is written but not opened.
            EXPECT_TRUE(ui.acts().empty());
        } else {
            // With findings the protocol is opened after the box, modally, and without the offer
            // to save an archive, since none was made.
            ASSERT_EQ(ui.acts().size(), 1u);
            EXPECT_EQ(ui.acts()[0].path, outcome.protocol.string());
            EXPECT_TRUE(ui.acts()[0].modal);
            EXPECT_FALSE(ui.acts()[0].saveAsRar);
        }
    }
}

TEST_F(OutOfTerritoryCheckTest, MissingPackageFilesAreListedAndNothingIsChecked)
{
    // The names are found whatever their case; the cases would have findings.
    writePackage(folder, {{{{"POL", 0}}}}, false);
    // Only parents.dbf is listed as missing below. On a file system that tells upper from lower
    // case, that holds only if the lookup ignores it.
    fs::rename(folder / "stacion.dbf", folder / "STACION.DBF");
    fs::rename(folder / "mtl.dbf", folder / "Mtl.Dbf");
    test::TempDir empty;

    struct Entry {
        fs::path folder;
        std::vector<std::string> missing;
    };
    // The missing files are named in the order stacion, mtl, parents. In the first entry the two
    // tables present are not read for findings, although the case has a POL of 0.
    const Entry entries[] = {
        {folder, {" - не найден файл parents.dbf"}},
        {empty.path(),
         {" - не найден файл stacion.dbf", " - не найден файл mtl.dbf", " - не найден файл parents.dbf"}},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.folder.string());
        ui::ScriptedUi ui;
        const auto outcome = checkOutOfTerritory(march2024(e.folder), ui);
        ui.verify();
        // The protocol stops after the list: neither the extra empty line nor a closing sentence
        // follows, unlike after a full check.
        std::vector<std::string> expected = header();
        expected.insert(expected.end(), e.missing.begin(), e.missing.end());
        EXPECT_EQ(readProtocol(outcome.protocol), expected);
        // A missing file is not counted as a finding. Nothing is packed either, so no box about
        // the archiver is expected and verify() would report one.
        EXPECT_FALSE(outcome.findings);
        EXPECT_EQ(ui.progress().shows, 0);
        // The user still gets to see the protocol, as it is the only place that names the missing
        // files.
        ASSERT_EQ(ui.acts().size(), 1u);
        EXPECT_EQ(ui.acts()[0].path, (e.folder / protocolName).string());
        EXPECT_FALSE(ui.acts()[0].saveAsRar);
    }
}

TEST_F(OutOfTerritoryCheckTest, ADamagedPackageEndsTheCheckWithoutAProtocol)
{
    writePackage(folder, {{}});
    // The file exists, so the search for missing files passes and the failure comes from reading
    // the table.
    test::writeFile(folder / "mtl.dbf", "not a table");
    ui::ScriptedUi ui;
    // The type of the exception is left open; what matters is the state left behind, checked
    // below.
    EXPECT_ANY_THROW(checkOutOfTerritory(march2024(folder), ui));
    ui.verify();
    EXPECT_FALSE(fs::exists(folder / protocolName));
    // The gauge must not stay on the screen when the check is left by an exception.
    EXPECT_FALSE(ui.progress().visible);
    EXPECT_TRUE(ui.acts().empty());
}

// A stand-in for the archiver: it records its arguments one a line and packs
// by copying the protocol to the archive's name (its third argument + ".rar"),
// then ends with the exit code.
fs::path standInArchiver(const fs::path& folder, const fs::path& argsFile, int exitCode)
{
    // The exit code is part of the name, so scripts with different codes can share a folder.
    const fs::path script = folder / ("rar" + std::to_string(exitCode));
    // "$@" in quotes keeps an argument with blanks on one line. The argument file is overwritten
    // on each run, so it shows the latest call. The copy is made before the exit, so a script with
    // a failing code still leaves an archive behind.
    test::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.string() +
                                "'\ncp \"$4\" \"$3.rar\"\nexit " + std::to_string(exitCode) + "\n");
    // A file has to be executable to be started as a program. The call replaces the permissions,
    // leaving them to the owner alone.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST_F(OutOfTerritoryCheckTest, FindingsArePackedAndTheArchiveOfferedForACopy)
{
    // A blank, a semicolon and Cyrillic letters in the path would break a command line put
    // together without quoting; the recorded arguments below show the path arriving in one piece.
    const fs::path odd = dir / "отчёт; 1";
    // A POL of 0 is a finding, and without one nothing would be packed.
    writePackage(odd, {{{{"POL", 0}}}});
    const fs::path tools = dir / "tools";
    const fs::path copies = dir / "копии";
    fs::create_directories(tools);
    fs::create_directories(copies);
    const fs::path argsFile = dir / "args.txt";
    const fs::path rar = standInArchiver(tools, argsFile, 0);
    // Already holds the name that the second entry answers with. The answers have no extension, so
    // the check has to add ".rar" before it can meet this file.
    test::writeFile(copies / "старый.rar", "old");

    int second = 0;
    auto request = march2024(odd);
    // The command has the form of a registered file association. The program is taken from the
    // quoted part, and "%1" does not reach it: the recorded arguments start with "a".
    request.rarCommand = "\"" + rar.string() + "\" \"%1\"";
    // Moves on by a second at each reading, so runs in the same folder do not write over each
    // other's protocol. The first run gets 09:05:00, hence the name ending in 090500 that is read
    // after the loop.
    request.now = [&] { return DateTime::fromDateTime(2024, 4, 2, 9, 5, second++); };

    struct Entry {
        const char* what;
        std::optional<std::string> answer; // the save dialog's
        const char* message;               // expected besides
        bool proposed = false;             // the dialog confirmed with the name it proposed
    };
    const Entry entries[] = {
        {"a new name", (copies / "копия").string(), nullptr, false},
        {"an existing archive is left as it is", (copies / "старый").string(), "Не удалось скопировать файл", false},
        {"the dialog cancelled", std::nullopt, nullptr, false},
        {"the proposed name: the archive stays where it is", std::nullopt, nullptr, true},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        ui::ScriptedUi ui;
        // Reads the counter without moving it, so this is the time the coming run will get and the
        // name it will propose. It has to be worked out before the call.
        const std::string proposed =
            (odd / fs::path(ingProtocolName(DateTime::fromDateTime(2024, 4, 2, 9, 5, second))).stem()).string();
        // When proposed is set, the answer of the entry is ignored and the dialog returns the
        // predicted path. nullopt stands for a cancelled dialog.
        ui.expectSaveFile(e.proposed ? std::optional<std::string>(proposed) : e.answer);
        if (e.message)
            ui.expectMessage(e.message);
        const auto outcome = checkOutOfTerritory(request, ui);
        ui.verify();

        const fs::path archive = fs::path(outcome.protocol).replace_extension(".rar");
        const std::string base = (odd / outcome.protocol.stem()).string();
        // The full argument list: the archive name goes without an extension, which the archiver
        // adds, and the protocol comes last.
        EXPECT_EQ(test::readFile(argsFile), "a\n-ep\n" + base + "\n" + outcome.protocol.string() + "\n");
        // True for each entry, also when the copy fails or the dialog is cancelled: it tells that
        // the protocol was packed, not that a copy was made.
        EXPECT_TRUE(outcome.archived);
        ASSERT_EQ(ui.saveRequests().size(), 1u);
        EXPECT_EQ(ui.saveRequests()[0].fileName, outcome.protocol.stem().string());
        EXPECT_EQ(ui.saveRequests()[0].directory, odd.string()); // not the program's start folder
        ASSERT_EQ(ui.acts().size(), 1u);
        EXPECT_EQ(ui.acts()[0].path, outcome.protocol.string());
        EXPECT_TRUE(ui.acts()[0].saveAsRar);
        // The act is the last thing the user sees, after the save dialog and a possible box about
        // the failed copy.
        EXPECT_EQ(ui.journal().back(), "act: " + outcome.protocol.string());
        // The script packs by copying, so equal contents mean that the archive is still beside the
        // protocol, including after its own name was chosen as the target.
        EXPECT_EQ(test::readFile(archive), test::readFile(outcome.protocol));
    }
    EXPECT_EQ(test::readFile(copies / "копия.rar"), test::readFile(odd / "Инг_02042024090500.rar"));
    EXPECT_EQ(test::readFile(copies / "старый.rar"), "old");
    std::size_t copiesMade = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(copies))
        ++copiesMade;
    // The new copy and the old file. The cancelled dialog and the proposed name add nothing to
    // this folder.
    EXPECT_EQ(copiesMade, 2u);
}

TEST_F(OutOfTerritoryCheckTest, WithoutAWorkingArchiverTheProtocolIsShownAsText)
{
    writePackage(folder, {{{{"POL", 0}}}});
    const fs::path argsFile = dir / "args.txt";
    struct Entry {
        const char* what;
        std::string rarCommand;
        std::string box; // the box that says so, when one does
    };
    // Neither the folder nor the program exists. The folder serves again below as a PATH without
    // rar.
    const std::string missing = (dir / "missing" / "rar").string();
    const std::string notFound = "Архиватор не найден: ";
    // The failing archiver has no box text because none is expected: its archive exists, but exit
    // code 2 makes the run count as not archived. The two other entries must name the cause,
    // either the command that was set or the search on PATH.
    const Entry entries[] = {
        {"an archiver that fails after writing the archive", standInArchiver(dir.path(), argsFile, 2).string(), ""},
        {"RarCommand naming no program", missing,
         notFound + "нет программы, которую называет ключ RarCommand файла настроек quorin.ini (\"" + missing +
             "\"). Протокол не упакован в архив."},
        {"no RarCommand and no rar on PATH", "",
         notFound + "программы rar нет в каталогах PATH, а ключ RarCommand файла настроек quorin.ini не задан. "
                    "Протокол не упакован в архив."},
    };
    int second = 0;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        // Without RarCommand rar is looked up on PATH: here, a folder without it.
        struct SearchPath {
            // Copied into a string, since the pointer from getenv need not stay valid once setenv
            // changes the variable.
            std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
            // The environment belongs to the whole process. The destructor puts PATH back at the
            // end of each pass, also when an ASSERT leaves the test early, so later tests see the
            // usual value.
            ~SearchPath() { setenv("PATH", saved.c_str(), 1); }
        } searchPath;
        // Comes after searchPath has saved the old value; the other way round the changed PATH
        // would be the one restored.
        if (e.rarCommand.empty())
            setenv("PATH", (dir / "missing").c_str(), 1);
        ui::ScriptedUi ui;
        auto request = march2024(folder);
        request.rarCommand = e.rarCommand;
        // The runs share one folder, and the next second gives each its own protocol name.
        request.now = [&] { return DateTime::fromDateTime(2024, 4, 2, 9, 5, second++); };
        if (!e.box.empty())
            ui.expectMessage(e.box);
        const auto outcome = checkOutOfTerritory(request, ui);
        ui.verify();
        if (!e.box.empty()) {
            // expectMessage is satisfied by a part of the text, as other tests here use it, so the
            // full wording is compared separately.
            EXPECT_EQ(ui.messages().at(0).request.text, e.box);
            EXPECT_EQ(ui.messages().at(0).request.caption, "Проверка иногородних");
        }
        EXPECT_TRUE(outcome.findings);
        EXPECT_FALSE(outcome.archived);
        // With nothing packed there is nothing to copy, so no save dialog may open.
        EXPECT_TRUE(ui.saveRequests().empty());
        ASSERT_EQ(ui.acts().size(), 1u);
        // The protocol is still shown, but without the offer to save it as an archive.
        EXPECT_FALSE(ui.acts()[0].saveAsRar);
    }
}

} // namespace
