/*
 * Turns the rows of one case into the messages that the out-of-territory protocol prints. The
 * three exported functions do not call each other and keep no state between calls: one builds the
 * patient label, one tests a single ward stay, and one tests the case together with its last stay
 * and its representative. Findings are pushed in the order in which the tests stand, so moving a
 * test moves its line in the protocol. A failed test does not stop the tests after it, and one row
 * can give many findings.
 */
#include "checks/OutOfTerritoryFindings.h"

#include "checks/FindingTexts.h"
#include "checks/FormatChecks.h"
#include "common/TextUtils.h"
#include "platform/db/Row.h"
#include "platform/text/Case.h"
#include "platform/text/Trim.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace quorin::checks {

namespace {

using common::trimmedText;

std::int64_t number(const db::Row& row, std::string_view field)
{
    return row[field].intOr(0);
}

bool blank(const db::Row& row, std::string_view field)
{
    return trimmedText(row, field).empty();
}

// A text that other checks write too, as the protocol writes it.
std::string protocolFinding(const char* text)
{
    return std::string(": ") + text;
}

bool between(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

bool oneOf(std::int64_t value, std::initializer_list<std::int64_t> values)
{
    for (const auto v : values)
        if (v == value)
            return true;
    return false;
}

// Whether the standard code belongs to the hospital type; a type without a
// range accepts every code.
bool kodMesFitsType(std::int64_t kodMes, int stacType)
{
    // Both ends are exclusive: type 1 takes 3000000 to 6000000, type 2 takes 7000000 to 7999999,
    // type 3 takes 6000000 to 6999999 and type 4 takes 8000000 to 8999999. An empty code reads as
    // 0 and fits none of these four.
    switch (stacType) {
    case 1: return kodMes > 2999999 && kodMes < 6000001;
    case 2: return kodMes > 6999999 && kodMes < 8000000;
    case 3: return kodMes > 5999999 && kodMes < 7000000;
    case 4: return kodMes > 7999999 && kodMes < 9000000;
    default: return true;
    }
}

// Older than 31 days and younger than 14 years on admission, a year being
// 365.25 days; an empty date makes it neither.
bool infantToFourteen(const db::Row& caseRow)
{
    const auto dr = caseRow["DR"].optDate();
    const auto inStac = caseRow["IN_STAC"].optDate();
    if (!dr || !inStac)
        return false;
    // Only the date parts count, so the hour of admission does not matter. With 5113 days the
    // quotient is 13.998, floored to 13, and the result is true; with 5114 days it is 14.001 and
    // the result is false. Exactly 31 days is still too young.
    const double days = inStac->datePart().days() - dr->datePart().days();
    return days > 31 && std::floor(days / 365.25) < 14;
}

void addRepresentativeFindings(const db::Row& caseRow, const db::Row& parent, std::vector<std::string>& out)
{
    if (blank(parent, "FAMILY"))
        out.push_back(protocolFinding(kRepresentativeNoFamily));
    if (blank(parent, "NAME"))
        out.push_back(protocolFinding(kRepresentativeNoName) + " ");
    if (blank(parent, "FATHER"))
        out.push_back(protocolFinding(kRepresentativeNoFather));
    if (blank(parent, "DR"))
        out.push_back(protocolFinding(kRepresentativeNoBirthDate));
    if (blank(parent, "NUMBER"))
        out.emplace_back(": В данных представителя не заполнена серия, номер полиса");
    if (blank(parent, "OBL"))
        out.push_back(protocolFinding(kRepresentativeNoRegion));
    // Runs even when the representative's OBL is blank: against a filled OBL of the case that
    // gives two findings, while two blank fields are equal and give only the one above.
    if (trimmedText(parent, "OBL") != trimmedText(caseRow, "OBL"))
        out.push_back(protocolFinding(kRepresentativeOtherRegion));
}

} // namespace

std::string ingPatientLabel(const db::Row& caseRow)
{
    const std::string name = trimmedText(caseRow, "NAME");
    const std::string father = trimmedText(caseRow, "FATHER");
    // firstCharacters counts characters, not bytes, which matters for Cyrillic names in UTF-8. The
    // dot after the second initial is added in the return line, so a missing FATHER still leaves
    // both dots: "ИВАНОВ П..".
    const std::string person = trimmedText(caseRow, "FAMILY") + " " + std::string(text::firstCharacters(name, 1)) +
                               "." + std::string(text::firstCharacters(father, 1));
    const db::Value& nomib = caseRow["NOMIB"];
    return text::upperCase(person) + ". (№ ист.бол. " + (nomib.isNull() ? std::string() : nomib.toText()) + ")";
}

std::vector<std::string> ingStayFindings(const db::Row& stay, int caseStacType, std::string_view hospitalLevel)
{
    std::vector<std::string> out;
    if (number(stay, "VIDMTL") != 0)
        return out;
    // An empty field reads as 0, so it is reported wherever 0 is not in the list; EXTREN and
    // INTERRUPT allow 0 and therefore pass when empty.
    const auto impossible = [&](std::string_view field, std::initializer_list<std::int64_t> allowed,
                                std::string_view fieldTitle) {
        if (!oneOf(number(stay, field), allowed))
            out.push_back(": невозможное зн. поля \"" + std::string(fieldTitle) + "\" ");
    };
    impossible("STAN_OBSL", {1, 2, 3, 4}, "Объём обследования");
    impossible("STAN_LECEN", {1, 2, 3, 4}, "Объём лечения");
    impossible("KACH_MES", {1, 2}, "Критерии качества стандарта медицинской помощи");
    impossible("KURACIA", {1, 2, 3}, "Категория сложности курации");
    impossible("EXTREN", {0, 1}, "Экстренность");
    impossible("INTERRUPT", {0, 1}, "Законченность случая");
    impossible("RES_LECHEN", {1, 2, 3, 4, 5, 6}, "Результат госпитализации");
    impossible("ISHOD_LECE", {1, 2, 3, 4, 5, 6, 7}, "Исход госпитализации");
    if (number(stay, "PROFILE") == 0)
        out.push_back(protocolFinding(kNoStayProfile));
    if (blank(stay, "STAC_DIAG"))
        out.emplace_back(": Отсутствие диагноза в МТЛ");
    if (!kodMesFitsType(number(stay, "KOD_MES"), caseStacType))
        out.emplace_back(": Несоответствие кода МЭС типу стационара ");
    const std::string_view level = text::trimmed(hospitalLevel);
    // All three fields numbered 3 must be filled before this counts; a partly filled set gives no
    // finding. Hospitals of other levels are not tested.
    if ((level == "Г" || level == "Р") && number(stay, "MES_ACC3") != 0 && !blank(stay, "ACCOMP3") &&
        number(stay, "ACCOMP_L3") != 0)
        out.push_back(protocolFinding(kTooManyAccompanying));
    if (number(stay, "INTENSIV") > 0 && number(stay, "REANIM") == 0)
        out.push_back(protocolFinding(kNoReanimationMes));
    if (blank(stay, "VR_SPEC"))
        out.push_back(protocolFinding(kIngNoSpecialty));
    // An empty APP_KD reads as 0 and so is reported like a zero or negative one.
    if (number(stay, "APPEND") == 1 && number(stay, "APP_KD") <= 0)
        out.push_back(protocolFinding(kNoJointStayDays));
    return out;
}

std::vector<std::string> ingCaseFindings(const db::Row& caseRow, const db::Row* lastStay,
                                         const db::Row* representative)
{
    std::vector<std::string> out;
    const std::int64_t dokument = number(caseRow, "DOKUMENT");
    const std::int64_t fDocs = number(caseRow, "F_DOCS");
    const std::int64_t fStatus = number(caseRow, "F_STATUS");
    if (!between(dokument, 0, 14))
        out.emplace_back(": невозможное зн. поля \"Тип документа\" ");
    if (!oneOf(number(caseRow, "POL"), {1, 2}))
        out.emplace_back(": невозможное зн. поля \"Биологический пол пациента\" ");
    if (blank(caseRow, "DR"))
        out.emplace_back(": Отсутствие даты рождения\" ");
    if (blank(caseRow, "NUMBER") && blank(caseRow, "D_NOMBER"))
        out.emplace_back(": Не записан ни один документ\" ");
    const std::string polis = trimmedText(caseRow, "POLIS");
    if (polis.empty() || polis == "0")
        out.push_back(protocolFinding(kNoInsurerCode));
    if (fStatus == 0)
        out.emplace_back(": У иногороднего больного не указан социальный статус");
    if (blank(caseRow, "F_OKSM") && oneOf(fDocs, {1, 2, 8, 14, 15}))
        out.emplace_back(": У иногороднего больного не указано гражданство");
    // VPOLIS 3 skips both document tests in this block; the format test further down does not look
    // at VPOLIS.
    if (number(caseRow, "VPOLIS") != 3) {
        if (blank(caseRow, "D_SERIA") && blank(caseRow, "D_NOMBER"))
            out.emplace_back(": Не записан паспорт у иногороднего больного ");
        if (oneOf(dokument, {1, 3}) && fDocs == 0)
            out.push_back(protocolFinding(kIngNoPassportType));
    }
    if (oneOf(fDocs, {1, 14}) && infantToFourteen(caseRow))
        out.emplace_back(": У иногороднего больного до 14 лет не может быть паспорта.");
    if (oneOf(fStatus, {4, 5}) && blank(caseRow, "F_PLACEW"))
        out.emplace_back(": У иногороднего больного не указано место работы/учёбы ");

    // A single policy number of 16 characters needs no document.
    const std::string policyNumber = trimmedText(caseRow, "NUMBER");
    const std::string series = trimmedText(caseRow, "D_SERIA");
    const std::string docNumber = trimmedText(caseRow, "D_NOMBER");
    // The clamp keeps the narrowing to int from wrapping: 4294967297 would become 1 in a 32-bit
    // int and be tested as type 1, but here it becomes 1000. The message prints the number
    // unclamped. A blank policy number skips the test too.
    if (!policyNumber.empty() && text::characterCount(policyNumber) != 16 &&
        !checkDocumentSeriesNumber(static_cast<int>(std::clamp<std::int64_t>(fDocs, -1, 1000)), series, docNumber))
        out.push_back(": Ошибка в заполнении документа(№" + std::to_string(fDocs) + "): " + series + " " + docNumber);

    // Two empty results both read as 0 and so count as equal. A last stay whose VIDMTL is not 0 is
    // not compared, in line with ingStayFindings, which skips such stays.
    if (lastStay && number(*lastStay, "VIDMTL") == 0) {
        if (number(caseRow, "RES_LECEN") != number(*lastStay, "RES_LECHEN"))
            out.push_back(protocolFinding(kResultOfCardAndLastStay) + " ");
        if (number(caseRow, "ISHOD_LECE") != number(*lastStay, "ISHOD_LECE"))
            out.emplace_back(": Несоот.исход.леч.по стац.карте и посл.МТЛ. ");
    }
    if (representative)
        addRepresentativeFindings(caseRow, *representative, out);
    return out;
}

} // namespace quorin::checks
