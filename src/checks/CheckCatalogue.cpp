/*
 * Takes a check row through ordered tables of entries, one table for the first section and one for
 * the second, and tests two flags directly for the third. A table is built at its section's first
 * call and then serves the later rows, so its entries read the row's values from the RowCheck they
 * are given. runEntries walks the table, leaves out entries that do not fit the row's payment kind
 * or population half, and has the others call a step, call a rule from RowRules or report a
 * finding to c.findings. Order matters, since an entry may prepare the RowCheck for a later one.
 */
#include "checks/CheckCatalogue.h"

#include "checks/CentralSegmentIdent.h"
#include "checks/ConsistencyChecks.h"
#include "checks/FindingTexts.h"
#include "checks/Identification.h"
#include "checks/OncologyChecks.h"
#include "checks/ProgramRules.h"
#include "common/TextUtils.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"
#include "platform/text/Utf8.h"

#include <charconv>
#include <optional>
#include <utility>

namespace quorin::checks {

namespace {

// A null reads as an empty text, so the conditions below can ask empty() of a missing value as
// they do of an empty one.
std::string textOf(const db::Value& value)
{
    return value.isNull() ? std::string() : value.toText();
}

// The comparison is by exact text. A null counts as the empty text and therefore equals neither
// "0" nor "1".
bool valueIs(const db::Value& v, std::string_view value)
{
    // Most flags are texts, compared where they are.
    if (const std::string* text = v.textIf())
        return *text == value;
    return (v.isNull() ? std::string() : v.toText()) == value;
}

} // namespace

std::string RowCheck::text(std::string_view column) const
{
    return textOf(row[column]);
}

// Gives the same answer as the overload by string; the ColumnName remembers where its column was
// found, which pays for columns asked of row after row.
std::string RowCheck::text(const db::ColumnName& column) const
{
    return textOf(row[column]);
}

bool RowCheck::is(std::string_view column, std::string_view value) const
{
    return valueIs(row[column], value);
}

bool RowCheck::is(const db::ColumnName& column, std::string_view value) const
{
    return valueIs(row[column], value);
}

// Fills the members that the catalogue reaches by member pointer. A member left unset is an empty
// function, which run passes over, so a table may name a rule that a given set does not have.
RowRules RowRules::standard()
{
    RowRules rules;
    rules.centralIdentification = centralIdentificationRule();
    rules.serviceCheck = serviceCheckRule();
    rules.oncologyChecks = oncologyChecksRule();
    // Runs after the three assignments above and before the two below: it could replace the
    // former, while the latter replace whatever it may have put into paidEarlier or
    // crossRegistryOverlaps.
    addProgramRules(rules);
    rules.paidEarlier = [](RowCheck& c) {
        // This check hands its lines back instead of writing them itself, so they are appended
        // here, behind the lines that are already in actLines.
        auto lines = checkPaidEarlier(c.expertise, c.halfRegistries, CheckedStay::fromCheckRow(c.row), c.state, c.request,
                                      c.otherCases);
        c.actLines.insert(c.actLines.end(), lines.begin(), lines.end());
    };
    rules.crossRegistryOverlaps = [](RowCheck& c) {
        checkCrossRegistryOverlaps(c.expertise, c.halfRegistries, CheckedStay::fromCheckRow(c.row), c.state,
                                   c.otherCases);
    };
    return rules;
}

namespace {

using Code = CheckErrorCode;
using Cond = std::function<bool(const RowCheck&)>;
using Message = std::function<std::string(const RowCheck&)>;

// The three calls apply can make on c.findings: note, registerError and noteAndRegister.
enum class Outcome { Note, Register, NoteRegister };

// How a finding is recorded. Even a note carries a code, which apply leaves unused; it matters for
// the two outcomes that register.
struct Action {
    Outcome outcome = Outcome::Note;
    Mark mark = Mark::None;
    Code code = Code::FormatAndLogic;
};

// The plain note rests on the defaults of Action; the next two differ from it only in the mark
// that goes with the message.
constexpr Action note{};
constexpr Action blockingNote{Outcome::Note, Mark::Blocking};
constexpr Action softNote{Outcome::Note, Mark::Soft};
// The outcomes that register need a code that varies from finding to finding, so they are made by
// functions instead of being kept as constants.
constexpr Action reg(Code code) { return {Outcome::Register, Mark::None, code}; }
constexpr Action blockingReg(Code code) { return {Outcome::Register, Mark::Blocking, code}; }
constexpr Action noteReg(Code code) { return {Outcome::NoteRegister, Mark::None, code}; }

// Compared with c.inog() in run; Both lets an entry through for either half.
enum class Halves { Both, Local, Inog };

// One row of a catalogue: a finding (condition, outcome, message), a rule of
// another module under its name, or a step of the stage's own.
struct Entry {
    int number = 0;               // the row's number in the catalogue, for the reader
    Halves halves = Halves::Both; // the population halves that run it
    bool skippedOnBudgetRows = false; // rows paid from the budget (OPLAT 2) are not checked by it
    // May be empty, which means no condition. run tests for that first, because calling an empty
    // std::function throws std::bad_function_call.
    Cond when;
    // Built only after the condition has held, so it can quote the row's columns without asking
    // the flag again. Rules and steps leave it empty.
    Message message;
    // The outcome for both halves, as long as the next field is not set.
    Action local;
    std::optional<Action> inog; // when the out-of-territory half differs
    // A member pointer and not a copy of the rule: the table outlives a call, while the rules come
    // with each call, so the function is looked up in the set passed at that moment.
    RowRule RowRules::*rule = nullptr;
    // Asked before the rule in run. An entry with neither a step nor a rule is a finding and must
    // have a message.
    void (*step)(RowCheck&) = nullptr;
};

// Wraps a fixed text so that it fits the same field as the messages built from a row. The text is
// moved into the function object and lives as long as the table.
Message text(std::string message)
{
    return [message = std::move(message)](const RowCheck&) { return message; };
}

// The columns the catalogue asks of every row besides its flags. The rows of
// a half share their columns, so each name keeps where it found its column.
const db::ColumnName kDateRep("date_rep");
const db::ColumnName kDateBeg("date_beg"); // of the case detail
const db::ColumnName kKodMes("KOD_MES");
const db::ColumnName kMesErr("MES_ERR");
const db::ColumnName kLekarErr("Lekar_err");
const db::ColumnName kOplat("OPLAT");
const db::ColumnName kOsh22("OSH22_1");
const db::ColumnName kOsh32("OSH32");
const db::ColumnName kPlanErr("plan_err");
const db::ColumnName kSmoOkato("h_smook");
const db::ColumnName kSmoCode("h_smocod");
const db::ColumnName kIdIll("ID_ILL");
const db::ColumnName kNomib("NOMIB");
const db::ColumnName kOncoStatus("MTL_ONCO_STATUS");

// Each flag keeps where it found its column, as the names above do.
Cond flag(std::string column, std::string value = "1")
{
    // The value must match exactly: flag("ERR_VB_P") holds for "1" and not for "2". A column with
    // several values therefore has an entry for each value, as with 6 and 7 below.
    return [column = db::ColumnName(std::move(column)), value = std::move(value)](const RowCheck& c) {
        return c.is(column, value);
    };
}

// The second condition is asked only when the first holds, so put the guard first. Three
// conditions are joined by nesting the call, as entry 26 does.
Cond both(Cond a, Cond b)
{
    return [a = std::move(a), b = std::move(b)](const RowCheck& c) { return a(c) && b(c); };
}

// The row's report date (date_rep) is the day or later.
Cond reportFrom(int day, int month, int year)
{
    // The tables write a date with the day first, while fromDate takes the year first. The bound
    // is worked out once, when the table is built.
    const DateTime from = DateTime::fromDate(year, month, day);
    return [from](const RowCheck& c) {
        const auto date = c.row[kDateRep].optDate();
        // A row without a report date fails the condition, so the findings tied to a start date
        // are not raised for it. The bound day itself passes.
        return date && *date >= from;
    };
}

// The registry's start (date_beg of the case detail) is the day or later.
Cond registryFrom(int day, int month, int year)
{
    const DateTime from = DateTime::fromDate(year, month, day);
    return [from](const RowCheck& c) {
        // The case detail is optional and must be tested before it is read. Without it the start
        // is unknown and the condition does not hold.
        if (!c.detail)
            return false;
        const auto date = (*c.detail)[kDateBeg].optDate();
        return date && *date >= from;
    };
}

bool xmlExchange(const RowCheck& c) { return c.exchange.xmlExchange; }

// A code made of blanks counts as missing.
bool hasMesCode(const RowCheck& c) { return !common::trimText(c.text(kKodMes)).empty(); }

int chosenYear(const RowCheck& c)
{
    // The year comes as text. from_chars leaves the 0 in place when the text does not begin with a
    // number or the number is too large, and such a year then counts as earlier than 2017.
    // Characters behind the digits are ignored: "2021 г." gives 2021.
    int year = 0;
    const std::string text = common::trimText(c.request.yearText);
    std::from_chars(text.data(), text.data() + text.size(), year);
    return year;
}

bool yearFrom2017(const RowCheck& c) { return chosenYear(c) >= 2017; }

// Gives an empty text both without a case detail and for a null column, so a message can still be
// written, with a gap where the name would stand.
std::string detailText(const RowCheck& c, std::string_view column)
{
    return c.detail ? (*c.detail)[column].textOr("") : std::string();
}

// MES_ERR is the hospital type, a blank and the code.
std::string mesErrCode(const RowCheck& c)
{
    // Bytes 0 and 1 are the type and the blank, so "1 204" gives "204". A text of two bytes or
    // fewer holds no code and gives an empty one.
    const std::string e = c.text("MES_ERR");
    return e.size() > 2 ? e.substr(2) : std::string();
}
std::string mesErrType(const RowCheck& c)
{
    // Takes a whole UTF-8 character rather than a byte: the "1" of "1 204".
    return std::string(text::firstCharacters(c.text("MES_ERR"), 1));
}

// The texts that both sections give the same flags; those the budget's rules
// or the out-of-territory protocol write too are in FindingTexts.h.
const char* const kResult = "Невозм.зн.поля \"Результат лечения\".";
const char* const kOutcome = "Невозм.зн.поля \"Исход лечения\".(Исход лечения \"продолжает лечение в отделении\" может "
                             "заполняться только на на койках фтизиатрического, психиатрического и наркологического "
                             "профиля)";
const char* const kInsurerRegion = "Несоот.стр.комп. и обл.стр.комп.";
// The act writes it with a blank after it.
const std::string kCaseDatesOfAct = std::string(kCaseDates) + " ";
// The text breaks off after a blank because its two users append the age from P_VOZRAST and then
// their own ending.
const char* const kConvoyAge =
    "Совместное нахождение в круглосуточном стационаре возможно только с ребёнком до 4-х лет, при возрасте пациента ";

// A catalogue being written, in the order its rows run. The rows added while
// `skipOnBudgetRows` is set are not checked on rows paid from the budget.
struct Catalogue {
    std::vector<Entry> entries;
    bool skipOnBudgetRows = false;

    void push_back(Entry e)
    {
        // The catalogue's setting overwrites whatever the entry held, so it has to be switched on
        // the catalogue before the entry is added; setting it on the entry has no effect.
        e.skippedOnBudgetRows = skipOnBudgetRows;
        entries.push_back(std::move(e));
    }
};

// Leaves rule and step null, which is how run recognises a finding, and leaves inog unset, so that
// both halves record the same outcome.
Entry finding(int number, Cond when, Message message, Action action, Halves halves = Halves::Both)
{
    Entry e;
    e.number = number;
    e.halves = halves;
    e.when = std::move(when);
    e.message = std::move(message);
    e.local = action;
    return e;
}

// A finding whose outcome differs by half.
Entry finding(int number, Cond when, Message message, Action local, Action inog)
{
    // Built on the shorter form without a half, so the entry runs in both.
    Entry e = finding(number, std::move(when), std::move(message), local);
    e.inog = inog;
    return e;
}

// Has no message or action, because the rule reports for itself. A condition given here decides
// whether the rule is called at all.
Entry rule(int number, RowRule RowRules::*member, Halves halves = Halves::Both, Cond when = {})
{
    Entry e;
    e.number = number;
    e.halves = halves;
    e.when = std::move(when);
    e.rule = member;
    return e;
}

// Where the case came from: the registry's XMLREP, a missing one counting as 0.
void setSourceFormat(RowCheck& c)
{
    // The result goes into c.exchange, where the entries that follow can read it. Any number but 0
    // gives Xml; a row without a case detail gives Dbf.
    const auto xmlrep = c.detail ? (*c.detail)["xmlrep"].optInt() : std::nullopt;
    c.exchange.sourceFormat = xmlrep.value_or(0) == 0 ? common::SourceFormat::Dbf : common::SourceFormat::Xml;
}

// The bed, COVID and main-diagnosis findings: the out-of-territory half
// checks them right after the joint-stay days, the local half at the end.
void bedCovidAndMainDiagnosis(Catalogue& t, Halves halves)
{
    // `halves` reaches each of the five entries. The first section calls this function once for
    // each half, and a row runs only the group of its own half, so the findings are not reported
    // twice.
    const Action n207 = noteReg(Code::FormatAndLogic);
    t.push_back(finding(115, flag("BED_SPEC_ERR"),
                        [](const RowCheck& c) {
                            return "Несоответствие профиля койки \"" + detailText(c, "bed_name") + "\"(" +
                                   c.text("p_bed") + ") и специальности врача \"" + detailText(c, "specname") +
                                   "\"(" + c.text("prvs") + ").";
                        },
                        n207, halves));
    t.push_back(rule(116, &RowRules::covidAndIdentification, halves));
    // This finding needs both an outcome by half and a restriction to one half, and neither form
    // of finding() takes the two together, so halves is set by hand before the entry is added. The
    // local group thus only notes it, while the other group also registers it.
    Entry covidLpu = finding(117, flag("ERR_COVID_LPU"),
                             [](const RowCheck& c) {
                                 // Read for the message only. A null date leaves a gap in the text
                                 // instead of failing.
                                 const auto date = c.row["CANT_CURE_COVID_AFTER_DATE"].optDate();
                                 return "Оплата пациентов с covid с началом лечения позже " +
                                        (date ? date->toDateText() : std::string()) + " невозможна для текущей ЛПУ. ";
                             },
                             note, n207);
    covidLpu.halves = halves;
    t.push_back(std::move(covidLpu));
    // Copied into the two entries below, which must start on the same day.
    const auto from0421 = reportFrom(1, 4, 2021);
    t.push_back(finding(118, both(flag("ERR_PSYCHO_MAIN_MKB"), from0421),
                        text("Диагнозы F00-F99 \"Психические расстройства и расстройства поведения\" не могут "
                             "указываться в основном диагнозе. "),
                        noteReg(Code::DiagnosisNotPayable), halves));
    t.push_back(finding(119, both(flag("ERR_WRONG_MAIN_MKB"), from0421),
                        text("Диагнозы V01-Y98 \"Внешние причины заболеваемости и смертности\" не могут указываться "
                             "в основном диагнозе. "),
                        n207, halves));
}

// The calls to push_back fix the order in which a row is checked. The numbers are labels for the
// reader and sort nothing: 3 stands before 2, and 115 to 119 are added twice, once for each half.
std::vector<Entry> firstSectionEntries()
{
    Catalogue t;
    t.push_back(rule(1, &RowRules::intensiveCareDays));
    // Where the case comes from is known before the ticket rule runs.
    Entry source;
    // Steps have no builder of their own, so the fields are set by hand. The rest keep their
    // defaults, which run the step for both halves and without a condition.
    source.number = 3;
    source.step = setSourceFormat;
    t.push_back(source);
    t.push_back(rule(2, &RowRules::highTechTicket));
    // The same rule stands again as 97 for the out-of-territory half, so each half meets it once,
    // but at a different place in the order.
    t.push_back(rule(4, &RowRules::unifiedPolicyNumber, Halves::Local));
    t.push_back(finding(5, flag("ERR_P_PER"), text("Признак поступления/перевода (P_PER) не указан или указан неверно. "),
                        blockingReg(Code::FormatAndLogic)));
    // 6 and 7 ask the same column for different values, so a row raises one of them at most.
    t.push_back(finding(6, both(registryFrom(1, 1, 2020), flag("ERR_VB_P")),
                        text("Признак внутрибольничного перевода (VB_P) не указан или указан неверно. "),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(7, both(registryFrom(1, 1, 2020), flag("ERR_VB_P", "2")),
                        text("Признак внутрибольничного перевода (VB_P) не должен быть заполнен в данных условиях. "),
                        reg(Code::FormatAndLogic)));
    t.push_back(rule(8, &RowRules::staysOfPaymentKind));
    t.push_back(finding(9, flag("ERR_FOR_POM"), text("Не заполнено поле формы оказания медицинской помощи. "),
                        blockingReg(Code::FormatAndLogic)));
    // Value "3" counts only for registries starting on 1 December 2019 or later, whereas value "1"
    // in entry 9 counts whatever the start.
    t.push_back(finding(10, both(registryFrom(1, 12, 2019), flag("ERR_FOR_POM", "3")),
                        text("В дневном стационаре форма оказания медицинской помощи может быть только плановой. "),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(11, both(registryFrom(1, 12, 2019), flag("ERR_REAB")),
                        text("При реабилитации форма оказания медицинской помощи может быть только плановой. "),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(12, both(registryFrom(1, 12, 2019), flag("ERR_NOVOR")),
                        text("Вид помощи реабилитация не может оказываться новорожденным. "), reg(Code::FormatAndLogic)));
    t.push_back(rule(13, &RowRules::docMarkedAtLoad));
    // From here up to the reset before entry 70, the entries are passed over for rows with OPLAT
    // 2.
    t.skipOnBudgetRows = true;
    t.push_back(rule(14, &RowRules::paidEarlier));
    // The second section asks the same six flags and writes blocking notes for both halves. Here
    // the local half registers the error, and only the out-of-territory half gets the blocking
    // note.
    const std::pair<const char*, const char*> impossible[] = {{"OSH2", kStanObsl}, {"OSH3", kStanLecen},
                                                              {"OSH4", kKashMes},  {"OSH7", kCuration},
                                                              {"OSH8", kExtren},   {"OSH10", kInterrupt}};
    // The six pairs take the numbers 15 to 20 and the next entry is written as 21, so a pair added
    // to the list would run into that number.
    int number = 15;
    for (const auto& [column, message] : impossible)
        t.push_back(finding(number++, both(hasMesCode, flag(column)), text(message), reg(Code::ImpossibleValue),
                            blockingNote));
    // The rule does nothing unless the row comes with a connected central segment, so the entry
    // needs no condition for that.
    t.push_back(rule(21, &RowRules::centralIdentification, Halves::Inog));
    // prvs_err tells two cases apart: "1" registers a specialty that is not allowed, while "-1" in
    // the next entry is a blocking note about a code missing from the V004 directory. Without XML
    // exchange neither flag is asked.
    t.push_back(finding(22, both(xmlExchange, flag("prvs_err")),
                        [](const RowCheck& c) { return "спец.(код: " + c.text("prvs") + ") недопустима в системе ОМС"; },
                        reg(Code::SpecialtyNotAllowed)));
    t.push_back(finding(23, both(xmlExchange, flag("prvs_err", "-1")),
                        [](const RowCheck& c) { return "спец.(код: " + c.text("prvs") + ") не найдена в справочнике V004"; },
                        blockingNote));
    t.push_back(finding(24, both(xmlExchange, flag("prof_err")), text("Проф.койки не указан или не оплачивается по ОМС"),
                        blockingNote));
    t.push_back(finding(25, both(xmlExchange, flag("prof_err", "2")),
                        [](const RowCheck& c) {
                            return "Проф.койки \"" + c.text("profile_name_bed") + "\"(" + c.text("p_bed") +
                                   ") не соотв.профилю мед.пом. \"" + c.text("profile_name_main") + "\"(" +
                                   c.text("pr_fed") + ")";
                        },
                        reg(Code::FormatAndLogic)));
    // Lekar_err carries the message itself and not a flag: any text that is not blank is a finding
    // and is written as it stands.
    t.push_back(finding(
        26,
        both(both(xmlExchange, [](const RowCheck& c) { return !common::trimText(c.text(kLekarErr)).empty(); }),
             reportFrom(1, 2, 2017)),
        [](const RowCheck& c) { return c.text("Lekar_err"); }, reg(Code::FormatAndLogic)));
    t.push_back(rule(27, &RowRules::attachmentCode, Halves::Local));
    t.push_back(finding(28, both(xmlExchange, flag("ERR_USL_AND_COVID")),
                        text(kUslAndCovidMessage),
                        reg(Code::FormatAndLogic), Halves::Local));
    // The condition belongs to the entry, so without XML exchange the rule is not called.
    t.push_back(rule(29, &RowRules::policyAndDocument, Halves::Both, xmlExchange));
    t.push_back(rule(30, &RowRules::doctorAndSpecialty));
    t.push_back(rule(31, &RowRules::oncologyFile));
    t.push_back(finding(32,
                        both(
                            [](const RowCheck& c) {
                                // Fetched once for the three comparisons. A null gives an empty
                                // text, which matches none of them.
                                const std::string oplat = c.text(kOplat);
                                return oplat == "1" || oplat == "6" || oplat == "7";
                            },
                            flag("DIAGGRP_ERR")),
                        text("Отсутствует подрубрика для диагноза"), reg(Code::FormatAndLogic)));
    t.push_back(finding(33, flag("TALON_ERR"), text("Талон на ВМП выдан позже госп.более чем на день"),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(34, flag("osh47"), text("Не указан МЭС по осн.заболеванию"), reg(Code::FormatAndLogic),
                        Halves::Inog));
    t.push_back(finding(35, flag("osh48"),
                        [](const RowCheck& c) { return "В " + c.text("NOMMTL") + " МТЛ не указан МКБ по осн.заболеванию"; },
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(36, flag("OSH5"), text(kResult), reg(Code::FormatAndLogic)));
    t.push_back(finding(37, flag("OSH6"), text(kOutcome), reg(Code::OutcomeAndJointStay)));
    t.push_back(finding(38, flag("OSH11"), text(kNoProfile), reg(Code::FormatAndLogic)));
    t.push_back(finding(39, flag("OSH12"), text(kNoDiagnosis), reg(Code::FormatAndLogic)));
    t.push_back(finding(40, flag("OSH14"), text(kNotFinished), blockingNote));
    t.push_back(finding(41, flag("OSH15"), text(kNoCaseResult), reg(Code::FormatAndLogic)));
    t.push_back(finding(42, flag("OSH16"), text(kNoCaseOutcome), reg(Code::FormatAndLogic)));
    t.push_back(finding(43, flag("OSH17"), text(kDocument), blockingNote));
    t.push_back(finding(44, flag("OSH18"), text(kPol), reg(Code::FormatAndLogic)));
    t.push_back(finding(45, flag("OSH19"), text(kNoBirthDate), reg(Code::FormatAndLogic)));
    t.push_back(finding(46, flag("OSH27"), text(kNoDocument), reg(Code::Identification)));
    t.push_back(finding(47, flag("OSH20"), text(kInsurerRegion), reg(Code::FormatAndLogic)));
    t.push_back(finding(48, flag("OSH21_1"), text("Несущ.шифр МКБ по осн.заб."), reg(Code::FormatAndLogic)));
    // OSH21_1 marks a code that does not exist. 49 to 51 want "0" there, so such a code gives
    // finding 48 alone and is not also called unpayable or unfit for the patient's sex or age. A
    // null in OSH21_1 keeps these three silent as well.
    t.push_back(finding(49, both(flag("OSH21_2"), flag("OSH21_1", "0")), text("Не оплач.диаг.по ОМС по осн.заб."),
                        reg(Code::DiagnosisNotPayable)));
    t.push_back(finding(50, both(flag("OSH21_3"), flag("OSH21_1", "0")), text("Несоот.нозол. и пола по осн.заб."),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(51, both(flag("OSH21_4"), flag("OSH21_1", "0")), text("Несоот.нозол. и возр.по осн.заб."),
                        reg(Code::FormatAndLogic)));
    // OSH22_1 holds the code and not a flag, so any text in it raises the finding and is quoted in
    // the message.
    t.push_back(finding(52,
                        both(reportFrom(1, 7, 2020), [](const RowCheck& c) { return !c.text(kOsh22).empty(); }),
                        [](const RowCheck& c) { return "Несущ.шифр МКБ по соп.заб. " + c.text("OSH22_1") + "; "; },
                        reg(Code::FormatAndLogic)));
    // The months August to December of any year from 2017, each condition on its own.
    t.push_back(finding(53,
                        both(flag("CNT_USL_ERR"),
                             [](const RowCheck& c) {
                                 // The out-of-territory half also needs a code in KOD_MES; for the
                                 // local half the month and year are enough. August 2017 and
                                 // December 2020 pass, March 2020 does not.
                                 return c.request.month >= 8 && c.request.month <= 12 && yearFrom2017(c) &&
                                        (!c.inog() || hasMesCode(c));
                             }),
                        text("Отсутствуют услуги \"A16.12.004.009\" по данному методу ВМП"), reg(Code::ImpossibleValue)));
    // Value "2" is registered here; value "1" is left to the second section, which writes a soft
    // note for it.
    t.push_back(finding(54, both(flag("CONVOY_AGE_ERR", "2"), yearFrom2017),
                        [](const RowCheck& c) { return kConvoyAge + c.text("P_VOZRAST") + "."; },
                        reg(Code::OutcomeAndJointStay)));
    // Any text in MES_ERR is the finding; it is split only for the message. With "1 204" the
    // message names the code 204 and the type 1.
    t.push_back(finding(55, [](const RowCheck& c) { return !c.text(kMesErr).empty(); },
                        [](const RowCheck& c) {
                            return "Несоот.кода МЭС(" + mesErrCode(c) + ") типу стац(" + mesErrType(c) + ").";
                        },
                        reg(Code::FormatAndLogic), Halves::Inog));
    // The column holds "0" or the message itself. The condition, asked row by row, uses the kept
    // column name; the message looks the column up by its string, since it is built only when the
    // finding is raised.
    t.push_back(finding(56, [](const RowCheck& c) { return !c.is(kOsh32, "0"); },
                        [](const RowCheck& c) { return c.text("OSH32"); }, reg(Code::PlanAndVolume)));
    t.push_back(rule(57, &RowRules::repeatCases));
    // OSH49 tells the dates of the case ("1") from the dates of its services ("2", the next
    // entry).
    t.push_back(finding(58, flag("OSH49"), text("Дата поступления (перевода, выписки) в выходные/праздничные дни;"),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(59, flag("OSH49", "2"),
                        text("Одна или несколько услуг введены в праздничный/выходной день при дневном стационаре;"),
                        reg(Code::FormatAndLogic)));
    t.push_back(rule(60, &RowRules::newbornAgeAndDuplicates));
    t.push_back(finding(61, flag("eco_err"), text("Неверная схема этапов ЭКО."), reg(Code::SchemeAndCovid)));
    t.push_back(finding(62, flag("ERR_PROFILE_V002"), text("Не указан профиль мед.помощи (V002). "), blockingNote));
    t.push_back(finding(63, flag("ERR_PROFILE_V020"), text("Не указан профиль койки (V020). "), blockingNote));
    // As with OSH32, "0" stands for no finding, and another value is quoted, here as the name of
    // the profile.
    t.push_back(finding(64, [](const RowCheck& c) { return !c.is(kPlanErr, "0"); },
                        [](const RowCheck& c) { return "На профиль \"" + c.text("plan_err") + "\" нет плана."; },
                        reg(Code::PlanAndVolume)));
    t.push_back(finding(65, flag("OSH33"), text(kTooManyAccompanying), reg(Code::PlanAndVolume)));
    // An empty insurer code is reported only when the territory is the home one; for another
    // territory this entry stays silent.
    t.push_back(finding(66,
                        [](const RowCheck& c) { return c.is(kSmoOkato, homeOkato) && c.text(kSmoCode).empty(); },
                        text("Неизвестная СМО"), reg(Code::FormatAndLogic)));
    t.push_back(rule(67, &RowRules::mesCode));
    t.push_back(finding(68, flag("OSH39"), text(kNoReanimationMes), softNote));
    t.push_back(rule(69, &RowRules::birthInsuredNames));
    // The entries from here to the end of the table run for budget rows too.
    t.skipOnBudgetRows = false;
    t.push_back(finding(70, flag("OSH41"), text(std::string(kNoInsurerCode) + "."), blockingNote));
    t.push_back(finding(71, flag("OSH42"), text("Несоотв.возраста профилю койки."), blockingNote));
    t.push_back(finding(72, flag("OSH36"), text(kCaseDatesOfAct), reg(Code::FormatAndLogic)));
    t.push_back(rule(73, &RowRules::wardStayDates));
    t.push_back(finding(74,
                        both(flag("OSH38"),
                             [](const RowCheck& c) {
                                 // Asked after the flag, so the look-up is made only for rows with
                                 // OSH38 set. Entry 83 asks the same question with the opposite
                                 // sign: in the local half, the cases exempted here are the ones
                                 // handed to the service rule.
                                 return !c.hasVidmtl1(static_cast<std::int32_t>(c.row[kIdIll].toInt()));
                             }),
                        text(kStayChain), reg(Code::FormatAndLogic)));
    // A text's place in this array is both the digit in its flag's name and the offset of its
    // number: element 3 belongs to OSH_PAR3 and entry 78. Moving a text would tie it to another
    // flag.
    const std::string representative[] = {
        "У ребенка в возрасте до 3 месяцев не заполнены данные о родителе.",
        std::string(kRepresentativeNoFamily) + ".",
        std::string(kRepresentativeNoName) + ".",
        std::string(kRepresentativeNoFather) + ".",
        std::string(kRepresentativeNoBirthDate) + ".",
        "В данных представителя не заполнена серия,номер полиса.",
        kRepresentativeNoRegion,
        kRepresentativeOtherRegion,
    };
    // The bound is written out and must equal the number of texts above; a larger one would read
    // past the array.
    for (int i = 0; i < 8; ++i) {
        // The lambda takes its own copy, because the array ends with this function while the table
        // lives on.
        const std::string message = representative[i];
        t.push_back(finding(75 + i, flag("OSH_PAR" + std::to_string(i)),
                            [message](const RowCheck& c) { return (c.inog() ? " " : "") + message; }, blockingNote));
    }
    t.push_back(rule(83, &RowRules::serviceCheck, Halves::Local, [](const RowCheck& c) {
        return c.hasVidmtl1(static_cast<std::int32_t>(c.row[kIdIll].toInt()));
    }));
    t.push_back(finding(84, flag("OSH43"), text(kNoJointStayDays), noteReg(Code::FormatAndLogic)));
    t.push_back(rule(85, &RowRules::veteransAndAttachment, Halves::Local));
    bedCovidAndMainDiagnosis(t, Halves::Inog);
    t.push_back(rule(87, &RowRules::diseaseCharacter));
    const Action n207 = noteReg(Code::FormatAndLogic);
    t.push_back(finding(88, both(xmlExchange, flag("ERR_VPOLIS")),
                        text("Некорректное заполнение типа документа (VPOLIS), подтверждающего факт страхования. "),
                        n207));
    t.push_back(finding(89, flag("ERR_VNOV_D"),
                        text("Вес недоношенного ребёнка можно указывать только у новорожденных пациентов. "), n207));
    // Value "1" means a weight given for a patient who is not a newborn, value "2" a weight out of
    // range. The range finding for ERR_VNOV_M has the same text but stands on its own, so both can
    // appear.
    t.push_back(finding(90, flag("ERR_VNOV_D", "2"),
                        text("Вес недоношенного ребёнка выходит за интервалы допустимых значений. "), n207));
    t.push_back(finding(91, flag("ERR_VNOV_M"),
                        text("Вес недоношенного ребёнка выходит за интервалы допустимых значений. "), n207));
    t.push_back(finding(92, flag("ERR_VNOV_D_AND_M"), text("Заполнены взаимоисключающие поля VNOV_D и VNOV_M. "), n207));
    t.push_back(finding(93, flag("ERR_RSLT"),
                        [](const RowCheck& c) {
                            return "Код результата лечения " + c.text("P_RES_LECHEN") +
                                   " не соответствует данному типу стационара. ";
                        },
                        n207));
    t.push_back(finding(94, flag("ERR_ISHOD"),
                        [](const RowCheck& c) {
                            return "Код исхода лечения " + c.text("P_ISHOD_LECE") +
                                   " не соответствует данному типу стационара. ";
                        },
                        n207));
    // In this entry and the next the local half notes and registers the error, while the
    // out-of-territory half gets a blocking note and no registration.
    t.push_back(finding(95, flag("ERR_INV"), text("Некорректное значение группы инвалидности. "), n207, blockingNote));
    t.push_back(finding(96, flag("ERR_MSE"),
                        text("Некорректное значение в поле направления в бюро медико-социальной экспертизы (МСЭ). "),
                        n207, blockingNote));
    t.push_back(rule(97, &RowRules::unifiedPolicyNumber, Halves::Inog));
    // Reads the row's own report date, whereas registryFrom reads the case detail. The two are not
    // interchangeable: a row without a detail can pass this condition but not the other.
    const auto from0819 = reportFrom(1, 8, 2019);
    t.push_back(finding(98, both(from0819, flag("Err_napravlen")), text("Не заполнен код направившей МО. "), n207));
    t.push_back(finding(99, both(from0819, flag("Err_napr_date")), text("Не заполнена дата направления. "), n207));
    // No flag serves this finding; the history number itself is tested, and blanks count as empty.
    t.push_back(finding(100,
                        both(from0819, [](const RowCheck& c) { return common::trimText(c.text(kNomib)).empty(); }),
                        text("Не заполнена история болезни. "), n207));
    t.push_back(finding(101, both(from0819, flag("ERR_MTL_IDDOKT")), text("Не заполнен код врача в отделении. "), n207));
    t.push_back(finding(102, both(from0819, flag("ERR_OPERAT_IDDOKT")),
                        text("Не заполнен код врача в одной из услуг. "), n207));
    t.push_back(finding(103, both(from0819, flag("ERR_DIAG_USL")), text("Не заполнен диагноз в одной из услуг. "),
                        n207));
    const auto from1119 = reportFrom(1, 11, 2019);
    t.push_back(finding(104, both(from1119, flag("ERR_VID_VME")),
                        text("Не заполнен вид медицинского вмешательства (VID_VME). "), n207));
    // 105 to 107 share the start date of 104 but register with a blocking mark and write no
    // separate note.
    t.push_back(finding(105, both(from1119, flag("ERR_NPL")),
                        text("Некорректное значение причины, по которой услуга не оказана или оказана не в полном "
                             "объёме. "),
                        blockingReg(Code::FormatAndLogic)));
    t.push_back(finding(106, both(from1119, flag("ERR_PAC_DOST")),
                        text("Некорректное значение кода надёжности идентификации (DOST). "),
                        blockingReg(Code::FormatAndLogic)));
    t.push_back(finding(107, both(from1119, flag("ERR_PAR_DOST")),
                        text("Некорректное значение кода надёжности идентификации (DOST_P). "),
                        blockingReg(Code::FormatAndLogic)));
    const auto from0120 = reportFrom(1, 1, 2020);
    t.push_back(finding(108, both(from0120, flag("ERR_CRITERIES")),
                        text("Критерий группировки не найден в справочнике V024. "), reg(Code::FormatAndLogic)));
    t.push_back(finding(109, both(from0120, flag("ERR_PROF_POL")),
                        text("Пол пациента не соответствует профилю мед помощи (V002). "), reg(Code::FormatAndLogic)));
    t.push_back(finding(110, both(from0120, flag("ERR_PROF_VOZR")),
                        text("Возраст пациента не соответствует профилю мед помощи (V002). "),
                        reg(Code::FormatAndLogic)));
    t.push_back(finding(111, both(from0120, flag("ERR_KSG_ID_REAB")),
                        [](const RowCheck& c) {
                            // Only the wording differs by half, so one entry asks inog() in its
                            // message. The std::string makes the result a string whichever literal
                            // is chosen.
                            return std::string(c.inog() ? "Вид помощи реабилитация подразумевает реабилитационную КСГ. "
                                                        : "Вид помощи реабилитация подразумевает реабилитационную КСГ "
                                                          "(st37* или ds37*). ");
                        },
                        reg(Code::FormatAndLogic)));
    // The values of Err_napravlen are spread over the tables, each with its own start: "1" is
    // entry 98 from August 2019, "2" stands here from July 2020, and "3" is entry 18 of the second
    // section from August 2020.
    t.push_back(finding(112, both(reportFrom(1, 7, 2020), flag("Err_napravlen", "2")),
                        text("Некорректный код направившей МО. "), n207));
    // Values "2" and "3" count from 1 June 2020, value "1" (entry 99) from 1 August 2019. A report
    // dated 15 March 2020 can therefore raise only 99.
    t.push_back(finding(113, both(reportFrom(1, 6, 2020), flag("Err_napr_date", "2")),
                        text("Дата направления на лечение не может быть больше даты поступления. "), n207));
    t.push_back(finding(114, both(reportFrom(1, 6, 2020), flag("Err_napr_date", "3")),
                        text("Дата направления на лечение не может быть меньше даты рождения пациента. "), n207));
    bedCovidAndMainDiagnosis(t, Halves::Local);
    // A null status counts as 0, and the rule is called only for a positive one.
    t.push_back(rule(120, &RowRules::oncologyChecks, Halves::Both,
                     [](const RowCheck& c) { return c.row[kOncoStatus].intOr(0) > 0; }));
    // A plain return does not move a member out of a local object, so std::move spares copying the
    // whole table.
    return std::move(t.entries);
}

// The numbering starts again at 1. The findings written here are notes, with or without a mark,
// even where the first section registers the same flag; the rules still report in their own way.
std::vector<Entry> secondSectionEntries()
{
    Catalogue t;
    // Set from the start, so for budget rows this section begins in effect with entry 11.
    t.skipOnBudgetRows = true;
    t.push_back(rule(1, &RowRules::crossRegistryOverlaps));
    const std::pair<const char*, const char*> impossible[] = {{"OSH2", kStanObsl}, {"OSH3", kStanLecen},
                                                              {"OSH4", kKashMes},  {"OSH7", kCuration},
                                                              {"OSH8", kExtren},   {"OSH10", kInterrupt}};
    // The six share one number, as do the twelve findings below. Nothing looks an entry up by its
    // number, so repeats do no harm.
    for (const auto& [column, message] : impossible)
        t.push_back(finding(2, both(hasMesCode, flag(column)), text(message), blockingNote));
    // These flags are asked without hasMesCode, unlike the six above, so they count for rows
    // without a code in KOD_MES too.
    const std::pair<const char*, const char*> refusing[] = {
        {"OSH5", kResult},         {"OSH6", kOutcome},       {"OSH11", kNoProfile},    {"OSH12", kNoDiagnosis},
        {"OSH14", kNotFinished},   {"OSH15", kNoCaseResult}, {"OSH16", kNoCaseOutcome}, {"OSH17", kDocument},
        {"OSH18", kPol},           {"OSH19", kNoBirthDate},  {"OSH27", kNoDocument},   {"OSH20", kInsurerRegion}};
    for (const auto& [column, message] : refusing)
        t.push_back(finding(3, flag(column), text(message), blockingNote));
    t.push_back(finding(4, [](const RowCheck& c) { return !c.text(kMesErr).empty(); },
                        [](const RowCheck& c) {
                            return "Несоот.кода МЭС(" + mesErrCode(c) + " типу стац.(" + mesErrType(c) + ")";
                        },
                        blockingNote, Halves::Inog));
    t.push_back(finding(5, [](const RowCheck& c) { return !c.is(kOsh32, "0"); },
                        [](const RowCheck& c) { return c.text("OSH32"); }, blockingNote));
    t.push_back(finding(6, flag("OSH33"), text(kTooManyAccompanying), blockingNote));
    // This section has a member of its own for the rule, so the two sections can be given
    // different functions; birthInsuredNamesSecond works the same way.
    t.push_back(rule(7, &RowRules::mesCodeSecond));
    t.push_back(finding(8, flag("OSH39"), text(kNoReanimationMes), softNote));
    t.push_back(finding(9, flag("OSH40"), text(kIntensiveCareTooLong), softNote));
    t.push_back(rule(10, &RowRules::birthInsuredNamesSecond));
    t.skipOnBudgetRows = false;
    // Budget rows are checked from here on. The dates are only noted, without a mark, while entry
    // 72 of the first section registers them.
    t.push_back(finding(11, flag("OSH36"), text(kCaseDatesOfAct), note));
    // The same member as in the first section, so a row that goes through both sections calls this
    // rule twice.
    t.push_back(rule(12, &RowRules::wardStayDates));
    t.push_back(finding(13,
                        both(flag("OSH38"),
                             [](const RowCheck& c) {
                                 // For the local half this is the test of the first section's
                                 // entry 74. The out-of-territory half is noted whatever
                                 // hasVidmtl1 would say, and the look-up is not even made for it.
                                 return c.inog() || !c.hasVidmtl1(static_cast<std::int32_t>(c.row[kIdIll].toInt()));
                             }),
                        text(kStayChain), blockingNote));
    t.push_back(finding(14, flag("MTRERR4"), text(" У иногороднего больного не заполнен статус ребенка."), softNote,
                        Halves::Inog));
    t.push_back(finding(15, flag("MTRERR5"), text(" " + std::string(kIngNoPassportType) + "."), softNote,
                        Halves::Inog));
    t.push_back(finding(16, flag("MTRERR7"), text(" " + std::string(kIngNoSpecialty)), softNote,
                        Halves::Inog));
    t.push_back(finding(17, flag("MTRERR10"),
                        text(" У иногороднего больного дата начала действ.полиса превышает дату оконч."), softNote,
                        Halves::Inog));
    t.push_back(finding(18, both(reportFrom(1, 8, 2020), flag("Err_napravlen", "3")),
                        text("Ошибка направления: код направившей ЛПУ не должен совпадать с кодом ЛПУ места лечения. "),
                        softNote, Halves::Inog));
    // Runs for both halves and takes value "1" of the flag whose value "2" the first section
    // registers.
    t.push_back(finding(19, both(flag("CONVOY_AGE_ERR"), yearFrom2017),
                        [](const RowCheck& c) { return kConvoyAge + c.text("P_VOZRAST") + ". "; }, softNote));
    return std::move(t.entries);
}

void apply(RowCheck& c, const Action& action, const std::string& message)
{
    // The mark goes with all three outcomes, the code with the two that register. There is no
    // default branch, so a compiler that warns of unhandled enum values will point here when an
    // outcome is added.
    switch (action.outcome) {
    case Outcome::Note: c.findings.note(message, action.mark); break;
    case Outcome::Register: c.findings.registerError(message, action.code, action.mark); break;
    case Outcome::NoteRegister: c.findings.noteAndRegister(message, action.code, action.mark); break;
    }
}

// Tests the half first, then the condition, and only then does the work. The condition is thus not
// asked of a row from the wrong half, and the message is built only for a finding that is really
// reported.
void run(const Entry& e, RowCheck& c, const RowRules& rules)
{
    if ((e.halves == Halves::Local && c.inog()) || (e.halves == Halves::Inog && !c.inog()))
        return;
    if (e.when && !e.when(c))
        return;
    if (e.step) {
        e.step(c);
    } else if (e.rule) {
        // Binds to the function in the caller's set and tests it in one go; an unset rule is
        // passed over without a word.
        if (const RowRule& r = rules.*e.rule)
            r(c);
    } else {
        // For entry 15 with OSH2 set, a local row registers the error as ImpossibleValue and an
        // out-of-territory row gets the blocking note. An entry without an action for that half
        // uses the local one.
        apply(c, c.inog() && e.inog ? *e.inog : e.local, e.message(c));
    }
}

void runEntries(const std::vector<Entry>& entries, RowCheck& check, const RowRules& rules)
{
    // Read once before the loop, so the whole table treats the row alike, whatever the rules do in
    // the meantime.
    const bool budgetRow = check.is(kOplat, "2");
    // A finding does not end the loop, not even a blocking one. Only an exception does: the
    // remaining entries are then skipped and it passes to the caller.
    for (const auto& e : entries)
        if (!(budgetRow && e.skippedOnBudgetRows))
            run(e, check, rules);
}

} // namespace

void runFirstSectionChecks(RowCheck& check, const RowRules& rules)
{
    // Built at the first call and kept until the program ends; C++ guarantees that this happens
    // once even if threads meet here. Different rules may still come with each call, because the
    // table holds only pointers to members.
    static const std::vector<Entry> entries = firstSectionEntries();
    runEntries(entries, check, rules);
}

void runSecondSectionChecks(RowCheck& check, const RowRules& rules)
{
    // A table of its own, built when this section first runs and independent of whether the first
    // section has.
    static const std::vector<Entry> entries = secondSectionEntries();
    runEntries(entries, check, rules);
}

void runThirdSectionChecks(RowCheck& check)
{
    // Two flags need no table and no rules, and both halves get the same notes. OSH37 is looked at
    // only when OSH1 is not "1", so a row gets one of the two notes at most.
    if (check.is("OSH1", "1"))
        check.findings.note(kStayNumberImpossible, Mark::Form);
    else if (check.is("OSH37", "1"))
        check.findings.note(kStayNumbering, Mark::Form);
}

} // namespace quorin::checks
