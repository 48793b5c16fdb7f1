/*
 * Holds the tests that are run on one row of a registry and hangs them on the members of RowRules
 * through addProgramRules. A test reads the row, the request and, where needed, the optional
 * detail row from its RowCheck, and answers by writing findings there; the test of repeated cases
 * may also set a flag in the state. Two rules come in a second form, with its own mix of the same
 * helper tests. The rules that need services or the age look-up share one Shared object, and the
 * rest keep nothing between rows.
 */
#include "checks/ProgramRules.h"

#include "checks/DiagnosisLists.h"
#include "checks/FindingTexts.h"
#include "checks/FormatChecks.h"
#include "checks/Identification.h"
#include "checks/MekSanctions.h"
#include "common/DateUtils.h"
#include "common/TextUtils.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/text/Utf8.h"

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorin::checks {

const char* const kUslAndCovidMessage =
    "Необоснованное применение двух классификационных критериев: A25.09.001 и доп.диагноза U07.1, U07.2. ";

namespace {

using Code = CheckErrorCode;
using common::dateText;
using common::trimText;

// The case's age in months as the case file holds it now (a refused case is
// already gone: no row).
const char* const kAgeInMonthsSql = "select s.vozrastm from stacion s\n where s.id_ill=:id";

const char* const kNotInsured = "Не застрахованное население";
const char* const kOtherStates = "ДРУГИЕ ГОСУДАРСТВА";

// What the rules of one stage share: the services and the prepared look-up of
// the age.
struct Shared {
    RuleServices services;
    db::Transaction* ageTransaction = nullptr;
    std::unique_ptr<db::Statement> age;

    int ageInMonths(RowCheck& c)
    {
        // Prepared at the first look-up and kept for later rows. A statement is tied to its
        // transaction, so a row that comes with another one gets a new statement.
        if (!age || ageTransaction != &c.expertise) {
            age = std::make_unique<db::Statement>(c.expertise, kAgeInMonthsSql, "Проверка ошибок: возраст в месяцах");
            ageTransaction = &c.expertise;
        }
        // No row and an empty age both give 0, which the callers' test for more than 2 months
        // treats as an infant: no note about a missing policy.
        const auto row = age->set("id", c.row["ID_ILL"]).maybeOne();
        return row ? static_cast<int>((*row)["vozrastm"].intOr(0)) : 0;
    }
};

// Unlike trimmedBlank, this does not count a text of spaces as blank.
bool blank(std::string_view text) { return text.empty(); }
bool trimmedBlank(std::string_view text) { return trimText(text).empty(); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The integer part of the absolute difference of the two date-times.
long wholeDaysBetween(DateTime a, DateTime b) { return static_cast<long>(std::fabs(a.days() - b.days())); }

// The day itself counts, and an empty value gives false, so a rule guarded by this test stays
// silent for an undated row.
bool dateFrom(const db::Value& value, int day, int month, int year)
{
    const auto date = value.optDate();
    return date && *date >= DateTime::fromDate(year, month, day);
}

std::int64_t intOf(const db::Row& row, std::string_view column) { return row[column].intOr(0); }
std::string textOf(const db::Row& row, std::string_view column) { return row[column].textOr(""); }

void intensiveCareDays(RowCheck& c)
{
    if (!c.detail)
        return;
    const db::Row& d = *c.detail;
    // Both end days count: 1 to 5 March is 4 + 1 = 5 days, so 5 days of intensive care pass and 6
    // are reported. Two empty dates cancel out and give 1 day.
    const long days =
        wholeDaysBetween(d["finish"].dateOr(DateTime()), d["startd"].dateOr(DateTime())) + 1;
    if (days < intOf(d, "intensiv"))
        c.findings.registerError("Указано слишком большое число дней интенсивной терапии. ", Code::ImpossibleValue,
                                 Mark::Blocking);
}

void highTechTicket(RowCheck& c)
{
    if (!c.detail)
        return;
    const db::Row& d = *c.detail;
    // All three must hold: a start on 1 July 2018 or later, a request for payment kind Vmp, and
    // MTL_OPLAT 6.
    if (!dateFrom(d["date_beg"], 1, 7, 2018) || c.request.payKind != common::PaymentKind::Vmp ||
        intOf(d, "MTL_OPLAT") != 6)
        return;
    if (d["TAL_D_MTL"].isNull())
        c.findings.registerError("Не указана дата выдачи талона на ВМП.", Code::ImpossibleValue);
    // A missing number is reported once; the format is tested only on a filled one, and only for
    // inog() cases begun on 1 December 2019 or later.
    const std::string number = textOf(d, "TAL_NUM_MTL");
    if (blank(number))
        c.findings.registerError("Не указан номер талона на ВМП.", Code::ImpossibleValue);
    else if (c.inog() && dateFrom(d["date_beg"], 1, 12, 2019) && !checkVmpTicket(number))
        c.findings.registerError("Указан некорректный номер талона на ВМП: " + number + ". ", Code::ImpossibleValue);
    if (d["TAL_P_MTL"].isNull())
        c.findings.registerError("Не указана дата план.госп. по ВМП.", Code::ImpossibleValue);
}

void unifiedPolicyNumber(RowCheck& c)
{
    if (!c.detail || !dateFrom((*c.detail)["date_beg"], 1, 8, 2020))
        return;
    const std::string enp = c.text("ENP");
    if (!common::isEnpNumber(enp))
        c.findings.registerError("Не заполнен или заполнен некорректно ЕНП: \"" + enp + "\"", Code::FormatAndLogic);
}

void staysOfPaymentKind(RowCheck& c)
{
    if (c.detail && intOf(*c.detail, "cnt_same_oplat") == 0)
        c.findings.registerError("В случае нет МТЛ с указанным видом помощи. ", Code::FormatAndLogic, Mark::Blocking);
}

void docMarkedAtLoad(RowCheck& c)
{
    const std::string id = c.text("ID_ILL");
    // There is no break: an id listed twice in docFormatSuspects gives the note twice.
    for (const auto& listed : c.state.docFormatSuspects)
        if (listed == id)
            c.findings.note("Нарушение заполнения док.уд.лич.", Mark::Blocking);
}

void attachmentCode(RowCheck& c)
{
    if (trimmedBlank(c.text("mcod")))
        c.findings.registerError("Отсутствует код прикрепления. ", Code::Identification);
}

// The identity document's tests, for a policy that is not a unified number.
void identityDocument(RowCheck& c)
{
    // Dereferences detail without a test, so the caller must have checked it, as policyAndDocument
    // does. The age limit below is 14 × 12 + 1 = 169 months; up to it, a type other than 3 or 24
    // is reported unless pr_fam, pr_name or pr_father is filled. An empty age reads as 0 and falls
    // under the limit.
    const db::Row& d = *c.detail;
    auto reg = [&c](const std::string& message) { c.findings.registerError(message, Code::FormatAndLogic); };
    const auto docType = d["f_docs"].optInt();
    if (!docType)
        reg("Не заполнено поле типа документа, удостоверяющего личность пациента. ");
    // A missing type goes on as 0 rather than ending the tests, so the other document fields are
    // still checked and one pass can report several gaps.
    const int type = static_cast<int>(docType.value_or(0));
    const std::string series = textOf(d, "doc_seria");
    const std::string number = textOf(d, "doc_nomber");
    if (blank(series) && type != 9 && type != 26)
        reg("Не заполнено поле серии удостоверения личности. ");
    if (blank(number))
        reg("Не заполнено поле номера удостоверения личности. ");
    if (blank(textOf(d, "DOCDATE")))
        reg("Не заполнено поле даты выдачи документа, удостоверяющего личность пациента или представителя. ");
    if (blank(textOf(d, "DOCORG")))
        reg("Не заполнено поле наименование органа, выдавшего документ, удостоверяющий личность. ");
    // The age in months: the column VOZRAST of the case is its age in years.
    if (intOf(d, "VOZRASTM") <= 169 && type != 3 && type != 24 && blank(textOf(d, "pr_fam")) &&
        blank(textOf(d, "pr_name")) && blank(textOf(d, "pr_father")))
        reg("До 14 лет (+ 1 месяц) в качестве УДЛ можно указывать только свидетельство о рождении. ");
    if (!checkDocFormat(type, series, number))
        reg("Некорректно заполнено удостоверение личности, серия " + series + ", номер " + number + ". ");
}

void policyAndDocument(RowCheck& c)
{
    if (!c.detail)
        return;
    const db::Row& d = *c.detail;
    auto reg = [&c](const std::string& message) { c.findings.registerError(message, Code::FormatAndLogic); };
    // Stops here because a missing type, read as 0, would otherwise go on to the document tests
    // below.
    if (d["vpolis"].isNull()) {
        reg("Не заполнено поле типа документа, подтверждающего факт страхования по ОМС. ");
        return;
    }
    const auto vpolis = intOf(d, "VPOLIS");
    const std::string series = textOf(d, "SPOLIS");
    if (!c.inog() && vpolis == 1 && blank(series))
        reg("Не заполнена серия полиса ОМС. ");
    if (vpolis == 3 && !blank(series))
        reg("Серия полиса не может быть заполнена при указании ЕНП. ");
    if (c.inog() && c.is("ERR_USL_AND_COVID", "1"))
        reg(kUslAndCovidMessage);
    if (vpolis >= 1 && vpolis <= 3 && d["NPOLIS"].isNull())
        reg("Не заполнен номер полиса ОМС. ");
    if (vpolis != 3)
        identityDocument(c);
}

void doctorAndSpecialty(RowCheck& c)
{
    // The hospital's own accept run skips these tests. They are independent of each other, so one
    // case may get all three findings.
    if (!c.detail || (c.request.role == common::Role::Hospital && c.request.mode == common::Mode::Accept))
        return;
    const db::Row& d = *c.detail;
    if (intOf(d, "noUslPRVS") == 1)
        c.findings.registerError("Не указан врач, или специальность врача, оказавшего услугу", Code::FormatAndLogic);
    if (intOf(d, "PRVS") == 0)
        c.findings.registerError("Не указана специальность врача в МТЛ", Code::FormatAndLogic);
    if (intOf(d, "noDoctInMTL") == 1)
        c.findings.registerError("Не указан врач в МТЛ", Code::FormatAndLogic);
}

void oncologyFile(RowCheck& c)
{
    if (!c.detail)
        return;
    const db::Row& d = *c.detail;
    const auto need = intOf(d, "isNeedOncoFile");
    const db::Value& mark = d["onco_sluch"];
    // The two tests compare the need with the mark: no need but mark 1, or need 1 and no mark at
    // all. Need 1 with a mark of 0 gives no finding, since 0 is not null.
    if (need == 0 && mark.intOr(0) == 1)
        c.findings.registerError("Случай, не относящийся к онкологии, указан в файле с онко-случаями",
                                 Code::FormatAndLogic);
    if (need == 1 && mark.isNull())
        c.findings.registerError("Случай с данными по онкологии указан в файле с HM...", Code::FormatAndLogic);
}

// A repeat registry of a report from February 2021 on.
bool repeatRegistryFrom2021(const RowCheck& c)
{
    return dateFrom(c.row["date_rep"], 1, 2, 2021) && c.row["REP_PR_NOV"].intOr(0) == 2;
}

void repeatCases(RowCheck& c, Shared& shared)
{
    auto& state = c.state;
    // Values without a case of their own, such as 0 and 4, give no finding. Cases 3 and 5 set
    // repeatRejected whatever the report date, case 2 only for a repeat registry from February
    // 2021, and case 1 only if inog() is false as well. Case 6 does not touch the flag.
    switch (c.row["osh_povtor"].intOr(0)) {
    case 1:
        if (!c.inog() && repeatRegistryFrom2021(c))
            state.repeatRejected = true;
        c.findings.registerError("Повторно предъявленный случай не предъявлялся в прошлом реестре!",
                                 Code::RepeatNotPresented, Mark::Blocking);
        break;
    case 2:
        if (repeatRegistryFrom2021(c))
            state.repeatRejected = true;
        c.findings.registerError("На повторно предъявленный случай не было санкций!", Code::RepeatWithoutSanction,
                                 Mark::Blocking);
        break;
    case 3:
        state.repeatRejected = true;
        c.findings.note("Первичный случай не может находиться в исправленном счёте!; ", Mark::Blocking);
        break;
    case 5:
        state.repeatRejected = true;
        c.findings.note("Первичный случай не найден в текущем месяце!; ", Mark::Blocking);
        break;
    case 6: {
        if (c.request.role != common::Role::Fund || c.request.mode != common::Mode::Accept)
            break;
        const auto& services = shared.services;
        // The refusal is looked up only with actsDbOn set and both settings and ui present.
        // Otherwise refusedForVolumes stays false and the note is written, so a look-up that
        // cannot be made counts as no refusal.
        const bool actsDbOn = services.actsDbOn && services.settings && services.ui;
        const bool refusedForVolumes =
            actsDbOn && hasPlanRefusal(static_cast<std::int32_t>(c.row["ID_ILL_PREV_MEK"].intOr(0)),
                                       static_cast<std::int32_t>(c.row["REPN_PREV_MEK"].intOr(0)),
                                       static_cast<int>(c.row["usl_ok"].intOr(0)),
                                       c.row["DATE_END_PREV_MEK"].dateOr(DateTime()), true, *services.settings,
                                       *services.ui);
        if (!refusedForVolumes)
            c.findings.note("Повторный случай с прошлого месяца может быть перенесён в текущий только если причина "
                            "отказа - превышение объёмов!; ",
                            Mark::Blocking);
        break;
    }
    default: break;
    }
}

void newbornAge(RowCheck& c)
{
    const auto admission = c.row["DIN_STAC"].dateOr(DateTime());
    const auto birth = c.row["DR"].dateOr(DateTime());
    // The bound is exclusive and part days are cut off: 60 days and 20 hours count as 60 and pass,
    // 61 days are reported.
    if (c.row["novor"].intOr(0) > 0 && wholeDaysBetween(admission, birth) > 60)
        c.findings.registerError("У ребёнка старше двух месяцев не может стоять признак новорожденного.",
                                 Code::FormatAndLogic);
}

void duplicateDiagnoses(RowCheck& c)
{
    std::string duplicates;
    findDuplicateDiags(c.text("DIAG_LIST"), duplicates);
    if (!duplicates.empty())
        c.findings.registerError(duplicates, Code::FormatAndLogic);
}

// The standard's rules apply to a stay with a standard code, paid as OMS or
// rehabilitation care.
bool hasStandard(const RowCheck& c)
{
    const std::string code = c.text("KOD_MES");
    const std::string oplat = c.text("OPLAT");
    // Only inog() cases have the code trimmed first; for the others a KOD_MES of spaces alone
    // counts as present.
    return !blank(c.inog() ? trimText(code) : code) && (oplat == "1" || oplat == "7");
}

// The three texts that the standard's tests compare, copied and trimmed once per row. An empty
// diagnoses text is how these tests recognise a code they have no standard for.
struct Standard {
    std::string code;      // trimmed KOD_MES
    std::string diagnoses; // trimmed NOZOLOG
    std::string diagnosis; // trimmed STAC_DIAG

    explicit Standard(const RowCheck& c)
        : code(trimText(c.text("KOD_MES"))), diagnoses(trimText(c.text("NOZOLOG"))),
          diagnosis(trimText(c.text("STAC_DIAG")))
    {
    }
};

void noStandard(RowCheck& c, const Standard& s)
{
    if (blank(s.diagnoses))
        c.findings.note(mesFindingText(kUnknownMes, kMainDisease, s.code), Mark::Blocking);
}

void diagnosisOutsideStandard(RowCheck& c, const Standard& s)
{
    // Silent when the standard is unknown, because then there is no list to compare with; where
    // noStandard runs too, the code is not reported twice.
    if (!blank(s.diagnoses) && !diagInCodeList(s.diagnosis, s.diagnoses))
        c.findings.note(mesFindingText(kMesDiagnosis, kMainDisease, s.code, s.diagnosis), Mark::Blocking);
}

// The level of care the code names, by its first character or its 12th.
void levelOfCare(RowCheck& c, const Standard& s)
{
    const std::string first(text::characterRange(c.text("KOD_MES"), 0, 1));
    const std::string twelfth(text::characterRange(s.code, 11, 1));
    const std::pair<const char*, const char*> levels[] = {{"3", "UR_R"}, {"4", "UR_G"}, {"5", "UR_K"}};
    // A first character of 3, 4 or 5, or a twelfth of 1, 2 or 3, selects UR_R, UR_G or UR_K. The
    // two can select different entries: first 3 with twelfth 2 tests both UR_R and UR_G and may
    // note twice.
    for (int i = 0; i < 3; ++i) {
        const auto& [firstChar, licence] = levels[i];
        const bool named = first == firstChar || twelfth == std::to_string(i + 1);
        if (named && c.is(licence, "-") && c.is("OSH32", "0") && !blank(s.diagnoses))
            c.findings.note(mesFindingText(kMesLevel, kMainDisease, s.code), Mark::Soft);
    }
}

void mesCode(RowCheck& c)
{
    if (!hasStandard(c))
        return;
    const Standard s(c);
    // Other cases get only the diagnosis comparison here, so for them an unknown code gives no
    // note at this stage. licenceDuplicates switches off the level test alone.
    if (c.inog()) {
        noStandard(c, s);
        if (!c.state.licenceDuplicates)
            levelOfCare(c, s);
    }
    diagnosisOutsideStandard(c, s);
}

void ageGroup(RowCheck& c, const Standard& s)
{
    const std::string group = c.text("VOZ");
    const std::size_t length = text::characterCount(s.code);
    // The place of the age group depends on the code's length: 4th character of 7, 2nd of 5, 10th
    // of 16 or more; other lengths are not tested. With VOZ 1, the code 3002010 has 2 in 4th place
    // and is a misfit. A 10th character of 3 fits every group.
    const bool misfit = (length == 7 && text::characterRange(s.code, 3, 1) != group) ||
                        (length == 5 && text::characterRange(s.code, 1, 1) != group) ||
                        (length >= 16 && text::characterRange(s.code, 9, 1) != group &&
                         text::characterRange(s.code, 9, 1) != "3");
    if (misfit && !blank(s.diagnoses))
        c.findings.note(mesFindingText(kMesAge, kMainDisease, s.code, s.diagnosis), Mark::Soft);
}

void mesCodeSecond(RowCheck& c)
{
    if (!hasStandard(c))
        return;
    const Standard s(c);
    noStandard(c, s);
    // licenceDuplicates suppresses the age test for inog() cases only; the others get it
    // regardless.
    if (!c.inog() || !c.state.licenceDuplicates)
        ageGroup(c, s);
    diagnosisOutsideStandard(c, s);
}

// The year of a date text (dd.mm.yyyy) as a number; anything else ends the run.
int twoDigitYear(const RowCheck& c, const std::string& discharge)
{
    // Characters 9 and 10: 15.03.2021 gives 21. A failed conversion is rethrown with the discharge
    // text and NOMIB, so the message names the case that stopped the run.
    const std::string digits(text::characterRange(discharge, 8, 2));
    try {
        return common::strToInt(digits);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("Некорректная дата выписки из стационара \"" + discharge +
                                 "\" в случае с историей болезни " + trimText(c.text("NOMIB")) + ".");
    }
}

void birthDateAndYears(RowCheck& c)
{
    const std::string birth = trimText(dateText(c.row["DR"]));
    const std::string century(text::characterRange(birth, 6, 2));
    // A blank date or a century of 18 fails the next test as well, so such a case gets both notes.
    if (blank(birth) || century == "18")
        c.findings.note(kBirthDate, Mark::Blocking);
    if (century != "19" && century != "20")
        c.findings.note(kBirthCentury, Mark::Blocking);

    const std::string discharge = dateText(c.row["DOUT_STAC"]);
    const int year = twoDigitYear(c, discharge);
    const std::string current = "20" + std::string(text::characterRange(discharge, 8, 2));
    // The zero pads a one-digit previous year: a discharge in 2010 gives 20 + 0 + 9 = 2009, while
    // 2021 gives 20 + 20 = 2020. current is built with a fixed 20, so a discharge in 1921 is
    // compared with 2021 and 1920 and fails the test of its own year below.
    const std::string previous =
        std::string(text::characterRange(discharge, 6, 2)) + (year <= 10 ? "0" : "") + std::to_string(year - 1);
    const auto acceptedYear = [&](const std::string& date) {
        const std::string y(text::characterRange(trimText(date), 6, 4));
        return y == current || y == previous;
    };
    // The admission may fall in the discharge year or the one before: with a discharge in 2021,
    // 2020 passes and 2019 is noted.
    if (!acceptedYear(dateText(c.row["DIN_STAC"])))
        c.findings.note("Год даты пост.в стац.дол.быть текущ.или предыд.", Mark::Blocking);
    if (!acceptedYear(discharge))
        c.findings.note(kDischargeYear, Mark::Blocking);
}

bool noPolicyNumber(const RowCheck& c)
{
    const std::string number = trimText(c.text("NUMBER"));
    return blank(number) || number == "0";
}

void policyOfUninsured(RowCheck& c)
{
    if (contains(c.text("COMP_NAME"), kNotInsured) && !trimmedBlank(c.text("SERIA")) &&
        !trimmedBlank(c.text("NUMBER")))
        c.findings.note("Запол.полис у не застр.бол.", Mark::Blocking);
}

void otherStates(RowCheck& c)
{
    if (contains(c.text("COMP_NAME"), kOtherStates))
        c.findings.note("Население из \"Других государств\" не принимается к оплате по ОМС.", Mark::Blocking);
}

void insuredWithoutPolicy(RowCheck& c) { c.findings.note("Не запол.полис у застр.бол.", Mark::Blocking); }

void insuredState(RowCheck& c, Shared& shared)
{
    policyOfUninsured(c);
    if (!c.inog())
        return;
    otherStates(c);
    if (c.row["pr_fed"].intOr(0) == 0)
        c.findings.note(kNoStayProfile, Mark::Blocking);
    if (trimmedBlank(c.text("STAC_DIAG")))
        c.findings.note("Отсутствие диагноза по основному заболеванию", Mark::Blocking);
    const auto pol = c.row["pol"].intOr(0);
    if (pol != 1 && pol != 2)
        c.findings.note("Невозможное значение \"пол пациента\"", Mark::Blocking);
    // The age is asked for last, so the query runs only for an insured case without a policy
    // number. At 2 months the case still passes, at 3 it is noted.
    if (!contains(c.text("COMP_NAME"), kNotInsured) && noPolicyNumber(c) && shared.ageInMonths(c) > 2)
        insuredWithoutPolicy(c);
}

void insuredStateSecond(RowCheck& c, Shared& shared)
{
    policyOfUninsured(c);
    if (!c.inog())
        return;
    if (!contains(c.text("COMP_NAME"), kNotInsured) && noPolicyNumber(c)) {
        // For ids 29 and 33 a case of up to 2 months may lack the policy number, as in
        // insuredState; for other ids the note is given at any age and no query runs.
        const bool ageMatters = c.request.curLpuId == 29 || c.request.curLpuId == 33;
        if (!ageMatters || shared.ageInMonths(c) > 2)
            insuredWithoutPolicy(c);
    }
    otherStates(c);
}

void names(RowCheck& c)
{
    // Two passes over the table keep the notes grouped: the separators found in all name columns
    // come before the one-letter names.
    for (const auto& p : kNameFindings)
        if (const std::string found = common::listSeparators(trimText(c.text(p.column))); !found.empty())
            c.findings.note(p.forbidden + found + ").", Mark::Soft);
    for (const auto& p : kNameFindings)
        if (const std::string name = trimText(c.text(p.column)); text::characterCount(name) == 1)
            c.findings.note(p.oneLetter + name + ").", Mark::Soft);
}

void wardStayDates(RowCheck& c)
{
    const auto start = c.row["STARTD"].optDate();
    const auto finish = c.row["FINISH"].optDate();
    // Equal dates pass, and a stay with either date empty is not tested.
    if (start && finish && *start > *finish)
        c.findings.note(kStayEndBeforeStart, Mark::Blocking);
}

void veteransAndAttachment(RowCheck& c)
{
    if (c.is("OSH_VOV", "1"))
        c.findings.noteAndRegister("Не найден в реестре ветеранов ВОВ", Code::FormatAndLogic);
    if (c.is("OSH45", "1"))
        c.findings.noteAndRegister("Не указана медицинская организация, к которой прикриплен пациент",
                                   Code::FormatAndLogic);
}

void diseaseCharacter(RowCheck& c)
{
    if (!c.detail)
        return;
    const db::Row& d = *c.detail;
    const auto character = intOf(d, "C_ZAB");
    if (dateFrom(d["date_end"], 1, 2, 2019) && (character < 1 || character > 3) && intOf(d, "mtl_onco_status") == 1)
        c.findings.noteAndRegister("Характер основного заболевания не указан или указан неверно",
                                   Code::FormatAndLogic);
}

void covidRegister(RowCheck& c, Identification& identification)
{
    if (c.request.role == common::Role::Fund && c.is("IS_COVID_MTL", "1") &&
        !identification.isInCovidRegister(c.text("ENP")))
        c.findings.noteAndRegister(
            "Случай с диагнозом U07 (Covid-19) не найден в федеральном регистре лиц, больных COVID-19.",
            Code::SchemeAndCovid);
}

} // namespace

void addProgramRules(RowRules& rules, RuleServices services)
{
    // The lambdas below hold copies of this pointer, so the object outlives this function for as
    // long as they do, and both birth rules use the same prepared age statement.
    auto shared = std::make_shared<Shared>();
    shared->services = std::move(services);
    rules.intensiveCareDays = intensiveCareDays;
    rules.highTechTicket = highTechTicket;
    rules.unifiedPolicyNumber = unifiedPolicyNumber;
    rules.staysOfPaymentKind = staysOfPaymentKind;
    rules.docMarkedAtLoad = docMarkedAtLoad;
    rules.attachmentCode = attachmentCode;
    rules.policyAndDocument = policyAndDocument;
    rules.doctorAndSpecialty = doctorAndSpecialty;
    rules.oncologyFile = oncologyFile;
    rules.repeatCases = [shared](RowCheck& c) { repeatCases(c, *shared); };
    rules.newbornAgeAndDuplicates = [](RowCheck& c) {
        newbornAge(c);
        duplicateDiagnoses(c);
    };
    rules.mesCode = mesCode;
    rules.mesCodeSecond = mesCodeSecond;
    // birthDateAndYears throws on an unreadable discharge date; the two tests after it then do not
    // run.
    rules.birthInsuredNames = [shared](RowCheck& c) {
        birthDateAndYears(c);
        insuredState(c, *shared);
        names(c);
    };
    rules.birthInsuredNamesSecond = [shared](RowCheck& c) {
        birthDateAndYears(c);
        insuredStateSecond(c, *shared);
        names(c);
    };
    rules.wardStayDates = wardStayDates;
    rules.veteransAndAttachment = veteransAndAttachment;
    rules.diseaseCharacter = diseaseCharacter;
    rules.covidAndIdentification = [shared](RowCheck& c) {
        // Both look-ups are the fund's alone.
        if (c.request.role != common::Role::Fund || !shared->services.identification)
            return;
        // The provider is called only after the role test, so a run in another role never asks for
        // an Identification; an unset provider skips both look-ups.
        Identification& identification = shared->services.identification();
        covidRegister(c, identification);
        identification.checkInsurance(c.row, c.findings);
    };
}

} // namespace quorin::checks
