#include "budget/CheckRules.h"

#include "checks/DiagnosisLists.h"
#include "checks/FindingTexts.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorin::budget {

namespace {

using common::trimmedText;

// A one-character column as the procedure gives it (a CHAR(1), blank when
// empty); every longer text is trimmed.
std::string flagText(const db::Row& row, std::string_view column)
{
    return row[column].textOr("");
}
bool flagSet(const db::Row& row, std::string_view column)
{
    return flagText(row, column) == "1";
}
std::int64_t code(const db::Row& row, std::string_view column)
{
    return row[column].intOr(0);
}

// A MES code and what the MES table says of it, for the main disease or one
// of the accompanying ones.
struct MesOfDisease {
    std::int64_t code = 0;
    std::string diag;    // the diagnosis, trimmed
    std::string nozolog; // the codes the standard covers, trimmed; empty: no such standard
    std::string voz, urG, urR, urK;
};

MesOfDisease mainDisease(const db::Row& row)
{
    return {code(row, "KOD_MES"), trimmedText(row, "STAC_DIAG"), trimmedText(row, "NOZOLOG"), flagText(row, "VOZ"),
            flagText(row, "UR_G"), flagText(row, "UR_R"), flagText(row, "UR_K")};
}

MesOfDisease accompanying(const db::Row& row, int k)
{
    const std::string n = std::to_string(k);
    return {code(row, "MES_ACC" + n),  trimmedText(row, "ACCOMP" + n), trimmedText(row, "NOZOLOG" + n),
            flagText(row, "VOZ" + n),  flagText(row, "UR_G" + n),  flagText(row, "UR_R" + n),
            flagText(row, "UR_K" + n)};
}

// The MES findings of one disease: an unknown standard (blocking), then a
// level of care the standard does not license (soft; not every rule set
// checks it), an age group other than the code's fourth digit (soft) and a
// diagnosis the standard does not cover (blocking). `of` names the disease
// in the texts: "осн.заб." or "соп.заб.№1".
void mesRules(const MesOfDisease& mes, std::string_view of, bool levelRule, bool noLicenceFlagClear,
              Findings& findings)
{
    const std::string codeText = std::to_string(mes.code);
    if (mes.nozolog.empty()) {
        findings.add(checks::mesFindingText(checks::kUnknownMes, of, codeText), true);
        return;
    }
    if (levelRule && noLicenceFlagClear) {
        const std::string* sign = codeText[0] == '3' ? &mes.urR
                                  : codeText[0] == '4' ? &mes.urG
                                  : codeText[0] == '5' ? &mes.urK
                                                       : nullptr;
        if (sign && *sign == "-")
            findings.add(checks::mesFindingText(checks::kMesLevel, of, codeText), false);
    }
    const std::string fourth = codeText.size() >= 4 ? codeText.substr(3, 1) : std::string();
    if (fourth != mes.voz)
        findings.add(checks::mesFindingText(checks::kMesAge, of, codeText, mes.diag), false);
    if (!checks::diagInCodeList(mes.diag, mes.nozolog))
        findings.add(checks::mesFindingText(checks::kMesDiagnosis, of, codeText, mes.diag), true);
}

// MES codes that belong to a hospital type: from the first bound, below the second.
bool mesCodeFitsType(std::int64_t mesCode, common::StacType type)
{
    switch (type) {
    case common::StacType::RoundTheClock:
        return mesCode >= 3000000 && mesCode < 6000000;
    case common::StacType::DayPolyclinic:
        return mesCode >= 7000000 && mesCode < 8000000;
    case common::StacType::AtHome:
        return mesCode >= 6000000 && mesCode < 7000000;
    case common::StacType::DayHospital:
        return mesCode >= 8000000 && mesCode < 9000000;
    }
    return false;
}

// Forbidden characters and one-letter names of the patient.
void nameRules(const db::Row& row, Findings& findings)
{
    for (const checks::NameFindingTexts& name : checks::kNameFindings)
        if (const std::string found = common::listSeparators(trimmedText(row, name.column)); !found.empty())
            findings.add(name.forbidden + found + ").", false);
    for (const checks::NameFindingTexts& name : checks::kNameFindings)
        if (const std::string value = trimmedText(row, name.column); text::characterCount(value) == 1)
            findings.add(name.oneLetter + value + ").", false);
}

// The birth date as dd.mm.yyyy, its characters 7 and 8 the century.
void birthDateRules(const db::Row& row, Findings& findings)
{
    const auto birth = row["DR"].optDate();
    const std::string text = birth ? birth->toDateText() : std::string();
    const std::string century = text.size() >= 8 ? text.substr(6, 2) : std::string();
    if (text.empty() || century == "18")
        findings.add(checks::kBirthDate, true);
    if (century != "19" && century != "20")
        findings.add(checks::kBirthCentury, true);
}

} // namespace

void Findings::add(std::string_view text, bool blocks)
{
    message += text;
    (blocks ? blocking : soft) = true;
}

bool dischargeYearWrong(std::optional<DateTime> discharge, DateTime dPP)
{
    if (!discharge)
        return true;
    const int year = discharge->year();
    return year != dPP.year() && year != dPP.year() - 1;
}

std::string nomibText(const db::Row& row)
{
    const db::Value& nomib = row["NOMIB"];
    if (nomib.isNull())
        return {};
    if (!nomib.textIf()) // a procedure that gives the number itself
        return generalNumberText(nomib.toDouble());
    // A number keeps the form it always had (no leading zeros); any other
    // history number ("68014/21") is written as it stands.
    const std::string text = common::trimText(*nomib.textIf());
    const bool number = !text.empty() && text.size() <= 15 && common::allDigits(text);
    if (!number)
        return text;
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

void budgetStayRules(const db::Row& row, RuleSet set, const RuleContext& context, Findings& findings)
{
    const bool admissible = set == RuleSet::Admissible;
    const MesOfDisease main = mainDisease(row);
    struct Flag {
        const char* column;
        const char* text;
    };
    // Values the stay cannot have; the first six count only for a stay with a MES code.
    static constexpr std::array<Flag, 6> mesFields = {
        Flag{"OSH2", checks::kStanObsl}, Flag{"OSH3", checks::kStanLecen}, Flag{"OSH4", checks::kKashMes},
        Flag{"OSH7", checks::kCuration}, Flag{"OSH8", checks::kExtren},    Flag{"OSH10", checks::kInterrupt}};
    if (main.code != 0)
        for (const Flag& flag : mesFields)
            if (flagSet(row, flag.column))
                findings.add(flag.text, true);
    static constexpr std::array<Flag, 15> stayFields = {
        Flag{"OSH5", "Невозм.зн.поля RES_LECHEN."}, Flag{"OSH6", "Невозм.зн.поля ISHOD_LECE."},
        Flag{"OSH11", checks::kNoProfile},          Flag{"OSH12", checks::kNoDiagnosis},
        Flag{"OSH13", "Отс.интен.тер.в МТЛ."},      Flag{"OSH14", checks::kNotFinished},
        Flag{"OSH15", checks::kNoCaseResult},       Flag{"OSH16", checks::kNoCaseOutcome},
        Flag{"OSH17", checks::kDocument},           Flag{"OSH18", checks::kPol},
        Flag{"OSH19", checks::kNoBirthDate},        Flag{"OSH27", checks::kNoDocument},
        Flag{"OSH22_3", "Несоот.нозол. и пола по соп.заб.№1."},
        Flag{"OSH23_3", "Несоот.нозол. и пола по соп.заб.№2."},
        Flag{"OSH24_3", "Несоот.нозол. и пола по соп.заб.№3."}};
    // The admissible-error checks alone ask for an identity document.
    for (const Flag& flag : stayFields)
        if (flagSet(row, flag.column) && (admissible || std::string_view(flag.column) != "OSH27"))
            findings.add(flag.text, true);

    if (main.code > 0 && !mesCodeFitsType(main.code, context.stacType))
        findings.add("Несоот.кода МЭСа типу стац.(" + std::to_string(main.code) + ")", true);
    if (!context.licenceProfilesRepeated && flagSet(row, "OSH32"))
        findings.add("Отс.лиц.", true);
    if (flagSet(row, "OSH33"))
        findings.add("Кол-во соп.заб.прев.допуст.кол-во.", true);
    // The level rules look at the licence flag as it comes, whatever the
    // licence rows repeat.
    const bool noLicenceFlagClear = flagText(row, "OSH32") == "0";
    if (main.code != 0)
        mesRules(main, checks::kMainDisease, admissible, noLicenceFlagClear, findings);
    for (int k = 1; k <= 3; ++k)
        if (const MesOfDisease acc = accompanying(row, k); acc.code != 0 && !acc.diag.empty())
            mesRules(acc, "соп.заб.№" + std::to_string(k), true, noLicenceFlagClear, findings);

    if (!admissible && flagSet(row, "OSH34") && !context.caseHasMainStay)
        findings.add(checks::kResultOfCardAndLastStay, true);
    if (flagSet(row, "OSH39"))
        findings.add(checks::kNoReanimationMes, false);
    if (flagSet(row, "OSH40"))
        findings.add(checks::kIntensiveCareTooLong, false);
    if (trimmedText(row, "RAION").empty())
        findings.add("Не зап.поле RAION.", true);
    birthDateRules(row, findings);
    if (dischargeYearWrong(row["DOUT_STAC"].optDate(), context.dPP))
        findings.add(checks::kDischargeYear, true);
    nameRules(row, findings);
}

void stayDateRules(const db::Row& row, const RuleContext& context, Findings& findings)
{
    if (flagSet(row, "OSH36") && !context.mainStay)
        findings.add(checks::kCaseDates, true);
    // An empty date reads as day 0.
    if (row["STARTD"].dateOr(DateTime()) > row["FINISH"].dateOr(DateTime()))
        findings.add(checks::kStayEndBeforeStart, true);
    if (flagSet(row, "OSH38") && !context.mainStay)
        findings.add(checks::kStayChain, true);
}

void leaveAndDiagnosisRules(const db::Row& row, Findings& findings)
{
    struct ErrFlag {
        const char* column;
        const char* text;
    };
    static constexpr std::array<ErrFlag, 8> flags = {
        ErrFlag{"ERR1", "Невозм.зн.поля NUM_KARTA"},
        ErrFlag{"ERR2", "Невозм.зн.поля NOM_MTL"},
        ErrFlag{"ERR3", "Отсут.дата нач.леч.отпуска"},
        ErrFlag{"ERR4", "Отсут.дата оконч.леч.отпуска"},
        ErrFlag{"ERR5", "Несоот.дат по МТЛ и леч.отпуску"},
        ErrFlag{"ERR7", "Несущ.шифр МКБ по осн.забол."},
        ErrFlag{"ERR8", "Не оплач.по бюдж.диаг по осн. забол."},
        ErrFlag{"ERR9", "Несоот.нозол. и возр.по осн.заб.по бюд."}};
    for (const ErrFlag& flag : flags)
        if (row[flag.column].intOr(0) == 1)
            findings.add(flag.text, true);
}

} // namespace quorin::budget
