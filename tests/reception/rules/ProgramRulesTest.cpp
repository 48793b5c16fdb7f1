/*
 * Runs the reception's check pass with the program rules installed and compares what one chosen
 * rule adds to a row's findings with what is expected. A case is seeded in an expertise database,
 * the rule under test is wrapped in a recorder, and reception::checkHalf drives it along with the
 * other rules. The cases of a test share one database, and a RuleRun rolls back its changes when
 * it is destroyed, so two of them must not be alive on one database. Seeding, overlays, services
 * and left-out rules have to be set before watch() or first() is called.
 */
#include "../CheckFixture.h"
#include "acts/ActsDb.h"
#include "checks/Identification.h"
#include "checks/ProgramRules.h"
#include "platform/db/Postgres.h"
#include "platform/os/IniFile.h"
#include "platform/ui/ScriptedUi.h"
#include "reception/CheckStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quorin {
namespace {

using checks::RowRules;
using common::Mode;
using common::Role;
using reception::Half;

// What one call of a rule added to the row's findings.
struct Outcome {
    // Only the text this rule appended to the case message, without what earlier rules had put
    // there.
    std::string message;
    // True only if this call turned the flag on. If an earlier rule had already set it, it reads
    // false here; the same goes for soft.
    bool blocking = false;
    bool soft = false;
    std::vector<std::pair<int, std::string>> registered; // code and registered text

    // Compares the four fields exactly, the order of the registered entries included, so a rule
    // that registers the same texts in another order fails its test.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It has to be in the namespace of
// Outcome to be found.
std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    os << "{\"" << o.message << "\", blocking " << o.blocking << ", soft " << o.soft << ", registered";
    for (const auto& [code, text] : o.registered)
        os << " " << code << ":\"" << text << "\"";
    return os << "}";
}

// These builders cover the usual results. A note goes to the case message only and sets one flag;
// registered() also enters the text under a code and blocks only on request.
Outcome none() { return {}; }
Outcome blockingNote(std::string m) { return {.message = std::move(m), .blocking = true, .registered = {}}; }
Outcome softNote(std::string m) { return {.message = std::move(m), .soft = true, .registered = {}}; }
Outcome registered(int code, std::string m, bool blocking = false)
{
    // The text is used twice, as the message and as the entry, so it is copied and not moved.
    return {.message = m, .blocking = blocking, .registered = {{code, m}}};
}

// One expertise database for the cases of a test: each case works in a
// transaction of its own that is rolled back after it.
struct SharedDb : test::CheckDb {
    // Commits what the base class left in its transaction. Otherwise the first rollback in reset()
    // would take that away together with the case's rows.
    SharedDb()
    {
        tr->commit();
        tr = std::make_unique<db::Transaction>(*connection);
    }
    // A transaction that was rolled back is finished, so a new one is put in its place for the
    // next case.
    void reset()
    {
        tr->rollback();
        tr = std::make_unique<db::Transaction>(*connection);
    }
};

// The checks of one half of February 2021, at the fund accepting an XML
// package, watching one rule: what it gives at each row in each section.
struct RuleRun {
    // Borrowed, not owned: the database has to outlive the run, whose destructor still uses it.
    SharedDb& db;
    test::TempDir dir;
    common::RunRequest request;
    common::RunState run;
    ui::ScriptedUi ui;
    // Declared after dir, so it is destroyed before the folder that holds its file.
    reception::ActFile act;
    checks::RuleServices services;
    // Filled by a test when another rule would refuse the case before the watched one sees it.
    // Read once, in watch().
    std::vector<checks::RowRule RowRules::*> off; // rules left out of the run

    // Sets the defaults that suit most tests. They are plain fields, so a test that needs another
    // role, mode or hospital changes them before watch().
    explicit RuleRun(SharedDb& shared) : db(shared)
    {
        request.role = Role::Fund;
        request.mode = Mode::Accept;
        request.yearText = "2021";
        request.month = 2;
        request.curLpuId = 5;
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
        act.create(dir.path() / "act.txt");
    }
    // Runs also when a test leaves early through an exception, so the next case never finds rows
    // of this one.
    ~RuleRun() { db.reset(); }
    // A copy would roll the shared transaction back a second time, possibly under the next case.
    RuleRun(const RuleRun&) = delete;
    RuleRun& operator=(const RuleRun&) = delete;

    // Works in the shared transaction without a commit, which is what lets the destructor undo it.
    void exec(const std::string& sql, test::Params params = {}) { db.exec(sql, params); }
    // Addressed by case and stay number. The tests here pass 1, 1, the case and stay that
    // oneCase() seeds.
    void overlay(int idIll, int nomMtl, const std::string& column, db::Value value)
    {
        db.overlay(idIll, nomMtl, column, std::move(value));
    }

    // One case of the half's registry 1 (local) or 2 (out-of-territory).
    void oneCase(Half half, test::CheckCase c = {.idIll = 1, .nomib = "Н-1"})
    {
        // Derived from the half, whatever number the caller put in, so the registry row, the list
        // entry and the case agree.
        c.repn = half == Half::Local ? 1 : 2;
        db.addRegistry(c.repn, half == Half::Local ? "0" : "1");
        common::rRepn entry;
        // The registry is needed in two places: as a row in the database and as an entry in the
        // run's list for its half. The expression picks the list to append to.
        entry.repn = c.repn;
        (half == Half::Local ? run.exchange.repnsLocal : run.exchange.repnsInog).push_back(entry);
        db.addCase(c);
    }

    // Returns one Outcome for each call of the rule, in call order. The same row comes up again in
    // a later section, so one case can give several. An exception from the pass goes through to
    // the caller and the outcomes recorded so far are lost.
    std::vector<Outcome> watch(checks::RowRule RowRules::*member, Half half)
    {
        reception::CheckStage stage{.request = request,
                                    .run = run,
                                    .expertise = *db.tr,
                                    .ui = ui,
                                    .act = act,
                                    .programVersion = "1.0.0"};
        // The rules get the services here, so a test that needs the acts or identity database has
        // to fill them in earlier.
        checks::addProgramRules(stage.rules, services);
        // The watched rule must not be in this list, as the recorder would then wrap an empty
        // rule.
        for (const auto member : off)
            stage.rules.*member = nullptr;
        std::vector<Outcome> seen;
        // Copied before the member is overwritten. Reading the member inside the recorder would
        // make it call itself without end.
        const checks::RowRule rule = stage.rules.*member;
        // The recorder measures the state before and after the real rule and changes nothing
        // itself, so the rules after it see what they would see in a normal pass.
        stage.rules.*member = [&seen, rule](checks::RowCheck& c) {
            auto& s = c.state;
            // Marks where the rule's own text will begin. This relies on rules appending: if one
            // shortened the message below this length, substr would throw.
            const std::size_t at = s.caseMessage.size();
            const bool blocking = s.caseBlockingError;
            const bool soft = s.caseSoftError;
            const std::size_t entries = s.checkErrors.size();
            rule(c);
            Outcome o{.message = s.caseMessage.substr(at),
                      .blocking = !blocking && s.caseBlockingError,
                      .soft = !soft && s.caseSoftError,
                      .registered = {}};
            // An entry that carries the whole case message: the part of this rule.
            const std::string before = s.caseMessage.substr(0, at);
            // Only entries added by this call are looked at. If the message was \"A. \" and the
            // rule adds \"B. \", an entry holding \"A. B. \" is noted as \"B. \". Text that the
            // same rule added earlier stays in, since it is not part of before.
            for (std::size_t i = entries; i < s.checkErrors.size(); ++i) {
                std::string text = s.checkErrors[i].errorText;
                if (!before.empty() && text.starts_with(before))
                    text.erase(0, before.size());
                o.registered.emplace_back(s.checkErrors[i].errorCode, text);
            }
            seen.push_back(o);
        };
        // The whole half is checked, not just one rule, so another rule can remove the case first
        // and leave seen empty.
        reception::checkHalf(stage, half);
        ui.verify();
        return seen;
    }

    // What the rule gave the case's first row in the first section.
    Outcome first(checks::RowRule RowRules::*member, Half half)
    {
        // An empty result is a failure of its own. It would otherwise look like none(), and a rule
        // that was never called would pass as one that found nothing.
        const auto seen = watch(member, half);
        EXPECT_FALSE(seen.empty());
        // EXPECT_FALSE does not stop the function, so front() has to be kept off an empty vector.
        return seen.empty() ? Outcome{} : seen.front();
    }
};

struct RuleCase {
    const char* name;
    Half half;
    // Called after the case is seeded and before the checks, so it can update the rows, lay values
    // over them or change the request.
    std::function<void(RuleRun&)> setUp;
    Outcome expected;
};

// Gives each table entry a RuleRun of its own. It is destroyed at the end of the loop body, which
// rolls the database back for the next entry.
void runCases(SharedDb& db, checks::RowRule RowRules::*member, const std::vector<RuleCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleRun r(db);
        r.oneCase(c.half);
        // Has to follow oneCase(): an update run earlier would match no row and change nothing.
        c.setUp(r);
        EXPECT_EQ(r.first(member, c.half), c.expected);
    }
}

// Both end days count. From the 1st to the 3rd the dates differ by two, yet three days of
// intensive care are accepted and four are refused as too many.
TEST(ProgramRules, IntensiveCareDays)
{
    SharedDb db;
    // Returns the set-up function for a number of days; days is captured by value because the
    // function runs after this call has returned.
    auto stay = [](int days) {
        return [days](RuleRun& r) {
            r.exec("update mtl set startd = :s, finish = :f, intensiv = :i",
                   {{"s", test::CheckDb::day(1, 3)}, {"f", test::CheckDb::day(3, 3)}, {"i", days}});
        };
    };
    runCases(db, &RowRules::intensiveCareDays,
             {{"three calendar days, three days of intensive care", Half::Local, stay(3), none()},
              {"four days of intensive care", Half::Inog, stay(4),
               registered(206, "Указано слишком большое число дней интенсивной терапии. ", true)}});
}

// The form of the number is questioned only out of territory, in a run for high-tech care and for
// registries from December 2019. Missing ticket data is reported for a local patient too.
TEST(ProgramRules, HighTechTicket)
{
    SharedDb db;
    // The start date defaults to the 1st of the tested month, well after the December 2019 limit,
    // so only the entry about that limit has to give one.
    auto ticket = [](const char* number, DateTime registryStart = test::CheckDb::day(1)) {
        return [number, registryStart](RuleRun& r) {
            r.request.payKind = common::PaymentKind::Vmp;
            r.exec("update reports set date_beg = :d", {{"d", registryStart}});
            r.exec("update mtl set oplat = 6, tal_d = :d, tal_p = :d, tal_num = :n",
                   {{"d", test::CheckDb::day(1)}, {"n", number}});
        };
    };
    // Registered under 206 but neither blocking nor soft, so the flags in the expected outcome
    // stay off.
    const std::string bad = "Указан некорректный номер талона на ВМП: 12345. ";
    runCases(db, &RowRules::highTechTicket,
             {{"a well-formed number", Half::Inog, ticket("01.0001.00001.001"), none()},
              {"a bad number out of territory", Half::Inog, ticket("12345"), registered(206, bad)},
              {"a bad number of a local patient", Half::Local, ticket("12345"), none()},
              {"a bad number before December 2019", Half::Inog, ticket("12345", DateTime::fromDate(2019, 11, 30)),
               none()},
              {"a bad number, the run not for high-tech care", Half::Inog,
               [&](RuleRun& r) {
                   // ticket() sets the payment kind to Vmp itself, so the change to Oms has to
                   // come after it.
                   ticket("12345")(r);
                   r.request.payKind = common::PaymentKind::Oms;
               },
               none()},
              {"nothing of the ticket given", Half::Local,
               [](RuleRun& r) {
                   // No ticket column is filled. The three texts run together in the message
                   // without spaces, while each gets an entry of its own.
                   r.request.payKind = common::PaymentKind::Vmp;
                   r.exec("update mtl set oplat = 6");
               },
               {.message = "Не указана дата выдачи талона на ВМП.Не указан номер талона на ВМП.Не указана дата "
                           "план.госп. по ВМП.",
                .registered = {{206, "Не указана дата выдачи талона на ВМП."},
                               {206, "Не указан номер талона на ВМП."},
                               {206, "Не указана дата план.госп. по ВМП."}}}}});
}

// The limit is the registry's start date: the same number \"1\" passes on 31.07.2020 and is
// reported on 01.08.2020. Sixteen digits are not enough either, as 3700000000000000 is reported
// out of territory.
TEST(ProgramRules, UnifiedPolicyNumber)
{
    SharedDb db;
    auto enp = [](DateTime registryStart, const char* number) {
        return [registryStart, number](RuleRun& r) {
            r.exec("update reports set date_beg = :d", {{"d", registryStart}});
            r.exec("update stacion set enp = :e", {{"e", number}});
        };
    };
    // The last day without the requirement, despite being named for the month only; august is the
    // day after it.
    const DateTime july = DateTime::fromDate(2020, 7, 31);
    const DateTime august = DateTime::fromDate(2020, 8, 1);
    runCases(db, &RowRules::unifiedPolicyNumber,
             {{"none before August 2020", Half::Local, enp(july, "1"), none()},
              {"a short number from August 2020", Half::Local, enp(august, "1"),
               registered(207, "Не заполнен или заполнен некорректно ЕНП: \"1\"")},
              {"out of territory", Half::Inog, enp(august, "3700000000000000"),
               registered(207, "Не заполнен или заполнен некорректно ЕНП: \"3700000000000000\"")},
              {"a good number", Half::Local, enp(august, "3755310829000123"), none()}});
}

// The policy and the identity document, with the patient's age in months
// (VOZRAST, the age in years, would make every adult a child here).
TEST(ProgramRules, PolicyAndDocument)
{
    // A missing policy type ends the rule at once. Policy type 3 is tested for its series and
    // number but skips the identity document, which types 1 and 2 go on to.
    SharedDb db;
    // The text is spliced into the update as it stands, so a null or several columns can be given
    // in one string.
    auto stacion = [](std::string assignments) {
        return [assignments = std::move(assignments)](RuleRun& r) { r.exec("update stacion set " + assignments); };
    };
    // Ends with a comma, so it must be followed by at least one more assignment. Its vozrast of 14
    // stays the same while vozrastm varies, which shows which of the two the rule goes by.
    const std::string goodDocument = "f_docs = 14, d_seria = '45 06', d_nomber = '123456', docdate = '01.01.2010', "
                                     "docorg = 'ОВД', vozrast = 14, ";
    const std::string nullType = "Не заполнено поле типа документа, подтверждающего факт страхования по ОМС. ";
    const std::string birthCertificate =
        "До 14 лет (+ 1 месяц) в качестве УДЛ можно указывать только свидетельство о рождении. ";
    // Builds the outcome of several findings: the message is their sum in order, and each has a
    // separate 207 entry with its own text only. Neither flag is set.
    auto messages207 = [](std::vector<std::string> messages) {
        Outcome o;
        for (auto& m : messages) {
            o.message += m;
            o.registered.emplace_back(207, m);
        }
        return o;
    };
    // The age limit is 14 years and one month: 14 * 12 + 1 = 169. At 169 months a passport without
    // a representative is still reported, at 170 it is accepted. The entries for other document
    // tests use 500 months to stay clear of this limit.
    runCases(
        db, &RowRules::policyAndDocument,
        {{"no policy type: nothing after it", Half::Local, stacion("vpolis = null, number = null"),
          registered(207, nullType)},
         {"a unified number with a series: no document tests", Half::Local,
          stacion("vpolis = 3, seria = 'АБ', number = null, f_docs = null"),
          messages207({"Серия полиса не может быть заполнена при указании ЕНП. ", "Не заполнен номер полиса ОМС. "})},
         {"an old policy without a series, nothing of the document", Half::Local,
          stacion("vpolis = 1, seria = '', vozrastm = 500"),
          messages207({"Не заполнена серия полиса ОМС. ",
                       "Не заполнено поле типа документа, удостоверяющего личность пациента. ",
                       "Не заполнено поле серии удостоверения личности. ",
                       "Не заполнено поле номера удостоверения личности. ",
                       "Не заполнено поле даты выдачи документа, удостоверяющего личность пациента или представителя. ",
                       "Не заполнено поле наименование органа, выдавшего документ, удостоверяющий личность. ",
                       "Некорректно заполнено удостоверение личности, серия , номер . "})},
         {"out of territory the series is not asked for", Half::Inog,
          stacion(goodDocument + "vpolis = 1, seria = '', vozrastm = 500"), none()},
         {"169 months with a passport and no representative", Half::Local,
          stacion(goodDocument + "vpolis = 2, vozrastm = 169"), messages207({birthCertificate})},
         {"170 months", Half::Local, stacion(goodDocument + "vpolis = 2, vozrastm = 170"), none()},
         {"169 months with a representative", Half::Local,
          [&](RuleRun& r) {
              // The same passport and age as the reported entry. The parents row, tied to case 1
              // by id_ill, is the only difference and makes the finding go away.
              stacion(goodDocument + "vpolis = 2, vozrastm = 169")(r);
              r.exec("insert into parents (id_ill, family) values (1, 'ИВАНОВА')");
          },
          none()},
         {"a document type without a series", Half::Local,
          stacion("f_docs = 9, d_seria = '', d_nomber = '123', docdate = '01.01.2010', docorg = 'ОВД', vpolis = 2, "
                  "vozrastm = 500"),
          none()},
         {"a wrong passport number", Half::Local,
          stacion("f_docs = 14, d_seria = '45 06', d_nomber = '12', docdate = '01.01.2010', docorg = 'ОВД', "
                  "vpolis = 2, vozrastm = 500"),
          messages207({"Некорректно заполнено удостоверение личности, серия 45 06, номер 12. "})},
         {"the service A25.09.001 with COVID out of territory", Half::Inog,
          [&](RuleRun& r) {
              // Policy type 3 without a series brings no finding of its own, so the outcome holds
              // nothing but the message that the overlaid column causes.
              stacion("vpolis = 3, seria = null")(r);
              r.overlay(1, 1, "ERR_USL_AND_COVID", "1");
          },
          messages207({checks::kUslAndCovidMessage})}});
}

// The admission year is compared with the year of discharge, not with the year of the run: 2009 is
// accepted for a discharge in 2010.
TEST(ProgramRules, BirthDateAndYears)
{
    SharedDb db;
    // Laid over the row instead of written to the tables, so the three dates can be varied without
    // moving the stay.
    auto dates = [](DateTime birth, DateTime admission, DateTime discharge) {
        return [=](RuleRun& r) {
            r.overlay(1, 1, "DR", birth);
            r.overlay(1, 1, "DIN_STAC", admission);
            r.overlay(1, 1, "DOUT_STAC", discharge);
        };
    };
    const DateTime born = DateTime::fromDate(1980, 5, 5);
    const DateTime out = DateTime::fromDate(2021, 1, 10);
    const std::string admission = "Год даты пост.в стац.дол.быть текущ.или предыд.";
    // Calendar years count, not the time between. Admission on 31.12.2019 is only 376 days before
    // discharge on 10.01.2021 but two years back, so it blocks. The 1899 birth date brings two
    // texts, joined without a space.
    runCases(db, &RowRules::birthInsuredNames,
             {{"admitted in the year before", Half::Local, dates(born, DateTime::fromDate(2020, 12, 20), out), none()},
              {"admitted in the same year", Half::Local, dates(born, DateTime::fromDate(2021, 1, 2), out), none()},
              {"admitted two years before", Half::Inog, dates(born, DateTime::fromDate(2019, 12, 31), out),
               blockingNote(admission)},
              {"discharged in 2010, admitted in 2009", Half::Local,
               dates(born, DateTime::fromDate(2009, 12, 31), DateTime::fromDate(2010, 1, 5)), none()},
              {"born in 1899", Half::Local, dates(DateTime::fromDate(1899, 3, 15), DateTime::fromDate(2021, 1, 2), out),
               blockingNote("Не введена или не корректная дата рождения.Год рожд.долж.нач.на 19 или 20.")}});

    // A discharge without a date ends the run and names the case.
    RuleRun r(db);
    // runCases() cannot be used here, as it expects the pass to finish. By now its own runs are
    // gone, so this one has the database to itself.
    r.oneCase(Half::Local);
    r.exec("update stacion set out_stac = null");
    try {
        // Expected to throw out of checkHalf; reaching the next line means that the missing date
        // was accepted.
        r.watch(&RowRules::birthInsuredNames, Half::Local);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Н-1 is the history number that oneCase() gives by default.
        EXPECT_NE(std::string(e.what()).find("Н-1"), std::string::npos) << e.what();
    }
}

// Findings about names are soft. The texts about forbidden characters come first, for family name,
// name and patronymic, then those about a single character in the same order.
TEST(ProgramRules, Names)
{
    SharedDb db;
    auto names = [](const char* family, const char* name, const char* father) {
        return [=](RuleRun& r) {
            r.overlay(1, 1, "FAMILY", family);
            r.overlay(1, 1, "NAME", name);
            r.overlay(1, 1, "FATHER", father);
        };
    };
    // The value is trimmed before it is measured: \" И \" is reported as the one character И.
    // \"С;_\" has three characters, so only its forbidden ones are named. A lone \";\" is reported
    // twice, once for each test.
    runCases(db, &RowRules::birthInsuredNames,
             {{"a hyphen is allowed", Half::Local, names("ИВАНОВА-ПЕТРОВА", "АННА", "ИВАНОВНА"), none()},
              {"a comma is not", Half::Inog, names("ИВАНОВ,ПЕТР", "ИВАН", "ИВАНОВИЧ"),
               softNote("В фамилии бол.есть недоп.символы(,).")},
              {"one letter each, and separators", Half::Local, names(" И ", "П", "С;_"),
               softNote("В отчестве бол.есть недоп.символы(;_).Фамилия не может состоять из одного символа(И)."
                        "Имя не может состоять из одного символа(П).")},
              {"one forbidden character each: every text of the rule", Half::Inog, names(";", ",", "_"),
               softNote("В фамилии бол.есть недоп.символы(;).В имени бол.есть недоп.символы(,)."
                        "В отчестве бол.есть недоп.символы(_).Фамилия не может состоять из одного символа(;)."
                        "Имя не может состоять из одного символа(,).Отчество не может состоять из одного символа(_).")}});
}

// Covers two rules that share texts but differ in when a missing policy is allowed. The first goes
// by age and looks only out of territory; the second makes the age matter for hospital 29 alone.
TEST(ProgramRules, InsuredState)
{
    SharedDb db;
    // A policy number of \"0\" or a blank counts as none. The hospital defaults to 5, the one
    // RuleRun uses, so only entries about hospital 29 name another.
    auto patient = [](int months, const char* number, std::int64_t lpu = 5) {
        return [=](RuleRun& r) {
            r.request.curLpuId = lpu;
            r.exec("update stacion set vozrastm = :m", {{"m", months}});
            r.overlay(1, 1, "NUMBER", number);
            // A profile has to be present, or its absence could add a text of its own to entries
            // that are about the policy.
            r.overlay(1, 1, "PR_FED", 3);
        };
    };
    const Outcome noPolicy = blockingNote("Не запол.полис у застр.бол.");
    // The age limit of the first form lies between two and three months: without a policy the
    // first passes and the second is refused, but a local patient of three months is let through.
    runCases(db, &RowRules::birthInsuredNames,
             {{"first form: two months without a policy", Half::Inog, patient(2, "0"), none()},
              {"first form: three months without a policy", Half::Inog, patient(3, " "), noPolicy},
              {"first form: local patients", Half::Local, patient(3, "0"), none()},
              {"first form: no profile, diagnosis or sex", Half::Inog,
               [&](RuleRun& r) {
                   patient(300, "123")(r);
                   // Undoes the profile that patient() has just set, so it must come after that
                   // call.
                   r.overlay(1, 1, "PR_FED", 0);
                   r.overlay(1, 1, "STAC_DIAG", " ");
                   r.overlay(1, 1, "POL", 0);
                   r.off.push_back(&RowRules::mesCode); // it refuses a stay without a diagnosis first
               },
               blockingNote("Отсутствие профиля в МТЛОтсутствие диагноза по основному заболеваниюНевозможное значение "
                            "\"пол пациента\"")},
              {"an uninsured patient with a policy", Half::Local,
               [&](RuleRun& r) {
                   patient(300, "123")(r);
                   // The number 123 from patient() and this series together make the policy that
                   // an uninsured patient should not have.
                   r.overlay(1, 1, "SERIA", "АБ");
                   r.overlay(1, 1, "COMP_NAME", "Не застрахованное население");
               },
               blockingNote("Запол.полис у не застр.бол.")},
              {"other states", Half::Inog,
               [&](RuleRun& r) {
                   patient(300, "123")(r);
                   r.overlay(1, 1, "COMP_NAME", "ДРУГИЕ ГОСУДАРСТВА");
               },
               blockingNote("Население из \"Других государств\" не принимается к оплате по ОМС.")}});

    // The first form would refuse (and delete) the case first.
    auto alone = [](std::function<void(RuleRun&)> setUp) {
        // Wraps a set-up and adds the first form to the rules left out. Keeping setUp by value
        // matters, as the wrapper outlives this call.
        return [setUp](RuleRun& r) {
            setUp(r);
            r.off.push_back(&RowRules::birthInsuredNames);
        };
    };
    // At one month the first form lets the case pass, so the second can be watched with both rules
    // on. At three months the first would refuse it, hence alone(). Without a policy, one month is
    // accepted at hospital 29 and refused at hospital 5.
    runCases(db, &RowRules::birthInsuredNamesSecond,
             {{"second form: hospital 29 keeps the age", Half::Inog, patient(1, "0", 29), none()},
              {"second form: hospital 29, three months", Half::Inog, alone(patient(3, "0", 29)), noPolicy},
              {"second form: another hospital at any age", Half::Inog, patient(1, "0"), noPolicy},
              {"second form: no profile is not asked", Half::Inog,
               [&](RuleRun& r) {
                   patient(300, "123")(r);
                   r.overlay(1, 1, "PR_FED", 0);
               },
               none()}});
}

// Two results are told apart: the case is refused for findings 1, 2, 3 and 5, but the registry as
// a whole is rejected only when the run's flag is set as well.
TEST(ProgramRules, RepeatCases)
{
    struct Case {
        const char* name;
        Half half;
        // Laid over the row as OSH_POVTOR; it decides which text is given.
        int finding;
        // Goes into REP_PR_NOV. In this table 2 marks a repeat registry and 1 a new one.
        int prNov;
        DateTime reportDate;
        Outcome expected;
        // The expected run.checks.repeatRejected, which is separate from the blocking mark in
        // expected.
        bool flag;
    };
    // The first day from which finding 1 can reject a registry; jan is the day before it.
    const DateTime feb = DateTime::fromDate(2021, 2, 1);
    const DateTime jan = DateTime::fromDate(2021, 1, 31);
    const std::string notPresented = "Повторно предъявленный случай не предъявлялся в прошлом реестре!";
    const std::string noSanction = "На повторно предъявленный случай не было санкций!";
    // Findings 3 and 5 give only a blocking note, without an entry under a code, whereas 1 and 2
    // are registered under 209 and 212.
    const Outcome primary = blockingNote("Первичный случай не может находиться в исправленном счёте!; ");
    const Outcome notFound = blockingNote("Первичный случай не найден в текущем месяце!; ");
    // Finding 1 sets the flag only with all three conditions met: local, REP_PR_NOV of 2 and a
    // date from 01.02.2021. The next three entries each change one of them and lose the flag, but
    // keep the refusal.
    const Case cases[] = {
        {"1, a repeat registry from February 2021", Half::Local, 1, 2, feb, registered(209, notPresented, true), true},
        {"1, out of territory", Half::Inog, 1, 2, feb, registered(209, notPresented, true), false},
        {"1, before February 2021", Half::Local, 1, 2, jan, registered(209, notPresented, true), false},
        {"1, a new registry", Half::Local, 1, 1, feb, registered(209, notPresented, true), false},
        {"2, out of territory", Half::Inog, 2, 2, feb, registered(212, noSanction, true), true},
        {"2, a new registry", Half::Local, 2, 1, feb, registered(212, noSanction, true), false},
        {"3, any registry", Half::Local, 3, 1, jan, primary, true},
        {"5, any registry", Half::Inog, 5, 1, jan, notFound, true},
        {"4", Half::Local, 4, 2, feb, none(), false},
    };
    SharedDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleRun r(db);
        r.oneCase(c.half);
        r.overlay(1, 1, "OSH_POVTOR", c.finding);
        r.overlay(1, 1, "REP_PR_NOV", c.prNov);
        r.overlay(1, 1, "DATE_REP", c.reportDate);
        EXPECT_EQ(r.first(&RowRules::repeatCases, c.half), c.expected);
        EXPECT_EQ(r.run.checks.repeatRejected, c.flag);
        // The half's registries are marked rejected after the first section.
        std::vector<std::int64_t> rejected;
        // Has to be read while r is alive, since its destructor rolls the mark back.
        for (const auto& row : r.db.rows("select repn from reports where rejected = 1 order by repn"))
            rejected.push_back(row["REPN"].toInt());
        // The number follows oneCase(): 1 for the local half, 2 for out of territory. Without the
        // flag no registry may be marked.
        EXPECT_EQ(rejected, c.flag ? std::vector<std::int64_t>{c.half == Half::Local ? 1 : 2}
                                   : std::vector<std::int64_t>{});
    }
}

// A case moved from last month is let through when last month refused it
// for exceeded volumes (a sanction of reason 212 in the acts database).
TEST(ProgramRules, RepeatCaseFromLastMonth)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    {
        // Closed by its block before the rule runs. The rule reaches the acts database through its
        // own connection string, so it sees only committed sanctions.
        db::Transaction tr(*acts.connection);
        // Two earlier cases that differ only in the reason of refusal: 11 was refused for 212 and
        // may be moved, 12 for 207 and may not.
        for (auto [idcase, osn] : {std::pair{11, 212}, std::pair{12, 207}})
            db::Statement(tr, "{CALL sp_set_sank(1, 5, :d, :idcase, 1, 45, 0, 0, 0, 1, :osn, '', 2, -1, 0, 1)}", "seed")
                .set("d", DateTime::fromDate(2021, 1, 1)).set("idcase", idcase).set("osn", osn).execute();
        tr.commit();
    }
    const Outcome refused =
        blockingNote("Повторный случай с прошлого месяца может быть перенесён в текущий только если причина отказа - "
                     "превышение объёмов!; ");
    SharedDb db;
    // Only the fund accepting asks; a hospital forming lets the case through.
    for (const auto& [previous, role, mode, expected] :
         {std::tuple{11, Role::Fund, Mode::Accept, none()}, std::tuple{12, Role::Fund, Mode::Accept, refused},
          std::tuple{12, Role::Hospital, Mode::Form, none()}}) {
        SCOPED_TRACE(previous);
        RuleRun r(db);
        os::IniFile ini(r.dir / "quorin.ini");
        // The rule takes the acts database's address from the settings, so the test's own database
        // is written there.
        ini.writeText("Options", "AKTConStr", acts.odbc);
        // Only the addresses of the ui and the settings are handed over, so both must live until
        // first() returns.
        r.services = {.ui = &r.ui, .settings = &ini, .actsDbOn = true, .identification = {}};
        r.request.role = role;
        r.request.mode = mode;
        r.oneCase(Half::Local);
        r.overlay(1, 1, "OSH_POVTOR", 6);
        // This and the next three values lead back to the seeded sanction: case 11 or 12, registry
        // 5, 01.01.2021 and 1. The date carries a time of noon, although it was seeded as a plain
        // date, and case 11 must still be found.
        r.overlay(1, 1, "ID_ILL_PREV_MEK", previous);
        r.overlay(1, 1, "REPN_PREV_MEK", 5);
        r.overlay(1, 1, "DATE_END_PREV_MEK", DateTime::fromDateTime(2021, 1, 1, 12, 0, 0));
        r.overlay(1, 1, "USL_OK", 1);
        EXPECT_EQ(r.first(&RowRules::repeatCases, Half::Local), expected);
        // Even a refusal here concerns the case alone and does not reject the registry.
        EXPECT_FALSE(r.run.checks.repeatRejected);
    }
}

// Both forms look the stay's code up in mes. A code without a standard is passed over by the first
// form for a local patient, but the second form refuses it.
TEST(ProgramRules, StandardCode)
{
    SharedDb db;
    // Gives the stay a code and diagnosis I20.0 and, unless diagnoses is null, adds a standard for
    // that code with all three levels marked as licensed.
    auto standard = [](const char* code, const char* diagnoses, const char* group = "0") {
        return [=](RuleRun& r) {
            r.exec("update mtl set kod_mes = :k, stac_diag = 'I20.0'", {{"k", code}});
            // A null stands for a code that has no row in mes, which is not the same as a row
            // whose diagnoses do not fit.
            if (diagnoses)
                r.exec("insert into mes (kod, datefrom, nozolog, voz, ur_g, ur_r, ur_k) "
                       "values (:k, '01.01.2000', :n, :v, '+', '+', '+')",
                       {{"k", code}, {"n", diagnoses}, {"v", group}});
        };
    };
    // Starts from a standard that covers the diagnosis, then withdraws the licence at one level,
    // so no other finding can get in the way.
    auto withoutLicence = [&](const char* code, const char* level, bool duplicates) {
        return [=](RuleRun& r) {
            standard(code, "I20-I25")(r);
            // The level is a column name and cannot be a bound parameter. The update has no
            // condition; the row just added is the one it is meant for.
            r.exec(std::string("update mes set ") + level + " = '-'");
            r.run.checks.licenceDuplicates = duplicates;
        };
    };
    const Outcome outside = blockingNote("Несоот.диаг.МЭСу по осн.заб.(3100001, I20.0).");
    const Outcome unknown = blockingNote("Несущ.МЭС.по осн.заб.(3100001).");
    // Which licence counts depends on the code. For 3100001 a minus in ur_r is reported and one in
    // ur_g is not; 11111111111200 has 2 as its 12th character and is reported for ur_g. The
    // finding is soft and given only out of territory.
    runCases(db, &RowRules::mesCode,
             {{"the standard covers the diagnosis", Half::Local, standard("3100001", "I20-I25"), none()},
              {"it does not", Half::Inog, standard("3100001", "J10,K20"), outside},
              {"no standard of the code, local", Half::Local, standard("3100001", nullptr), none()},
              {"no standard of the code, out of territory", Half::Inog, standard("3100001", nullptr), unknown},
              {"no licence at the code's level", Half::Inog, withoutLicence("3100001", "ur_r", false),
               softNote("Несоот.ур.проф.койки МЭСу по осн.заб.(3100001).")},
              {"the level by the 12th character", Half::Inog, withoutLicence("11111111111200", "ur_g", false),
               softNote("Несоот.ур.проф.койки МЭСу по осн.заб.(11111111111200).")},
              {"no licence, not the code's level", Half::Inog, withoutLicence("3100001", "ur_g", false), none()},
              {"licences listed twice", Half::Inog, withoutLicence("3100001", "ur_r", true), none()},
              {"no licence, local", Half::Local, withoutLicence("3100001", "ur_r", false), none()},
              {"a stay paid otherwise", Half::Local,
               [&](RuleRun& r) {
                   // J10 does not cover I20.0, so the silence is due to the payment kind set next
                   // and not to a standard that fits.
                   standard("3100001", "J10")(r);
                   r.overlay(1, 1, "OPLAT", 3);
               },
               none()}});

    // Left open at the bracket; the entries add the code and the diagnosis.
    const std::string misfit = "Несоот.возр.МЭСу по осн.заб.(";
    // The position of the age group depends on the code's length. In 3001001 the 4th character is
    // 1, so group 1 fits and 2 does not; in 31001 it is the 2nd. In the sixteen-character code a 3
    // at the 10th place passes although the group is 1.
    runCases(db, &RowRules::mesCodeSecond,
             {{"seven characters, the 4th is the group", Half::Local, standard("3001001", "I20-I25", "1"), none()},
              {"seven characters, another group", Half::Local, standard("3001001", "I20-I25", "2"),
               softNote(misfit + "3001001, I20.0).")},
              {"five characters, the 2nd", Half::Inog, standard("31001", "I20-I25", "2"),
               softNote(misfit + "31001, I20.0).")},
              {"sixteen characters, the 10th is 3", Half::Local, standard("1234567893123456", "I20-I25", "1"), none()},
              {"six characters are not checked", Half::Local, standard("300101", "I20-I25", "9"), none()},
              {"another group, licences listed twice, out of territory", Half::Inog,
               [&](RuleRun& r) {
                   // The same code and group that brought the misfit above for a local patient;
                   // with duplicate licences out of territory nothing is said.
                   standard("3001001", "I20-I25", "2")(r);
                   r.run.checks.licenceDuplicates = true;
               },
               none()},
              {"no standard, local", Half::Local, standard("3100001", nullptr), unknown}});
}

// Gathers rules whose result hangs on one or two columns, mostly as a pair of entries that differ
// in just that value.
TEST(ProgramRules, FindingsOfOneColumn)
{
    SharedDb db;
    runCases(
        db, &RowRules::staysOfPaymentKind,
        {{"a stay of the registry's payment kind", Half::Local, [](RuleRun&) {}, none()},
         {"none", Half::Inog, [](RuleRun& r) { r.exec("update mtl set oplat = 3"); },
          registered(207, "В случае нет МТЛ с указанным видом помощи. ", true)}});
    runCases(db, &RowRules::attachmentCode,
             {{"no attachment", Half::Local, [](RuleRun& r) { r.overlay(1, 1, "MCOD", " "); },
               registered(210, "Отсутствует код прикрепления. ")},
              {"attached", Half::Local, [](RuleRun& r) { r.overlay(1, 1, "MCOD", "370001"); }, none()}});
    // The list is searched by whole entries: case 1 is there twice and gets the text twice, while
    // \"12\" must not count as a match for it.
    runCases(db, &RowRules::docMarkedAtLoad,
             {{"listed twice", Half::Local,
               [](RuleRun& r) { r.run.checks.docFormatSuspects = {"1", "12", "1"}; },
               blockingNote("Нарушение заполнения док.уд.лич.Нарушение заполнения док.уд.лич.")}});
    runCases(db, &RowRules::doctorAndSpecialty,
             {{"the stay's doctor and specialty given", Half::Local,
               [](RuleRun& r) { r.exec("update mtl set prvs = 76, iddokt = '12'"); }, none()},
              {"neither", Half::Inog, [](RuleRun& r) { r.exec("update mtl set prvs = null, iddokt = null"); },
               {.message = "Не указана специальность врача в МТЛНе указан врач в МТЛ",
                .registered = {{207, "Не указана специальность врача в МТЛ"}, {207, "Не указан врач в МТЛ"}}}}});
    // The file's mark and the stay's own status must agree, and each direction of disagreement has
    // its own text.
    runCases(db, &RowRules::oncologyFile,
             {{"an oncology mark without oncology", Half::Local,
               [](RuleRun& r) { r.exec("update stacion set onco_sluch = 1"); },
               registered(207, "Случай, не относящийся к онкологии, указан в файле с онко-случаями")},
              {"oncology without the mark", Half::Local,
               [](RuleRun& r) { r.exec("update mtl set mtl_onco_status = 1"); },
               registered(207, "Случай с данными по онкологии указан в файле с HM...")}});
    // Counted in days from birth on 01.01.2021: 02.03 is day 60 and still accepted, 03.03 is day
    // 61 and reported.
    runCases(db, &RowRules::newbornAgeAndDuplicates,
             {{"a newborn of 61 days with a diagnosis twice", Half::Local,
               [](RuleRun& r) {
                   r.overlay(1, 1, "NOVOR", 1);
                   r.overlay(1, 1, "DR", DateTime::fromDate(2021, 1, 1));
                   r.overlay(1, 1, "DIN_STAC", DateTime::fromDateTime(2021, 3, 3, 23, 0, 0));
                   // I10 is listed plain and with (22). The expected text calls the first the main
                   // diagnosis and the second an accompanying one.
                   r.overlay(1, 1, "DIAG_LIST", "I10,I10(22)");
               },
               {.message = "У ребёнка старше двух месяцев не может стоять признак новорожденного.Дублирующиеся "
                           "диагнозы: I10(основной) и I10(сопутствующий)",
                .registered = {{207, "У ребёнка старше двух месяцев не может стоять признак новорожденного."},
                               {207, "Дублирующиеся диагнозы: I10(основной) и I10(сопутствующий)"}}}},
              {"a newborn of 60 days", Half::Local,
               [](RuleRun& r) {
                   r.overlay(1, 1, "NOVOR", 1);
                   r.overlay(1, 1, "DR", DateTime::fromDate(2021, 1, 1));
                   r.overlay(1, 1, "DIN_STAC", DateTime::fromDate(2021, 3, 2));
               },
               none()}});
    // The second entry holds both texts, because it was registered with the whole case message.
    // The recorder strips only what stood there before this rule was called.
    runCases(db, &RowRules::veteransAndAttachment,
             {{"both", Half::Local,
               [](RuleRun& r) {
                   r.overlay(1, 1, "OSH_VOV", "1");
                   r.overlay(1, 1, "OSH45", "1");
               },
               {.message = "Не найден в реестре ветеранов ВОВНе указана медицинская организация, к которой "
                           "прикриплен пациент",
                .registered = {{207, "Не найден в реестре ветеранов ВОВ"},
                               {207, "Не найден в реестре ветеранов ВОВНе указана медицинская организация, к "
                                     "которой прикриплен пациент"}}}}});
    // With the oncology status on, c_zab of 4 is reported like a missing value, while 2 is
    // accepted.
    runCases(db, &RowRules::diseaseCharacter,
             {{"an oncology stay without the character", Half::Inog,
               [](RuleRun& r) { r.exec("update mtl set mtl_onco_status = 1, c_zab = 4"); },
               {.message = "Характер основного заболевания не указан или указан неверно",
                .registered = {{207, "Характер основного заболевания не указан или указан неверно"}}}},
              {"with it", Half::Inog, [](RuleRun& r) { r.exec("update mtl set mtl_onco_status = 1, c_zab = 2"); },
               none()}});

    // The ward-stay dates are checked in both sections.
    RuleRun r(db);
    r.oneCase(Half::Local);
    // The stay begins one day after it ends, the smallest reversal in whole days.
    r.overlay(1, 1, "STARTD", DateTime::fromDate(2021, 2, 5));
    r.overlay(1, 1, "FINISH", DateTime::fromDate(2021, 2, 4));
    const Outcome reversed = blockingNote("Дата окончания лечения по МТЛ меньше даты начала лечения.");
    // watch() is used because first() would hide the second section. Both outcomes are marked as
    // blocking, so the flag has to be clear again when the second section reaches the row.
    EXPECT_EQ(r.watch(&RowRules::wardStayDates, Half::Local), (std::vector<Outcome>{reversed, reversed}));
}

// A fresh identity database on the test PostgreSQL.
struct IdentityDb {
    // Makes the database, loads the schema into it and only then connects. Any step that fails
    // throws, so a test never starts on a half-made database.
    IdentityDb()
    {
        std::random_device rd;
        // A random number keeps runs on the same server from asking for the same name.
        name = "identity_" + std::to_string(rd() % 1000000000);
        // PostgreSQL does not allow CREATE DATABASE inside a transaction block, so it is sent as a
        // single psql command. -X keeps a user's psqlrc out of it.
        const auto created = test::runCommand({"psql", test::pgConnInfo(), "-X", "-q", "-c", "CREATE DATABASE " + name});
        if (created.exitCode != 0)
            throw std::runtime_error(created.output);
        test::loadPgScript(test::pgConnInfo() + " dbname=" + name, "sql/identity/postgres.sql");
        connection = db::postgresConnection(db::PgParams::fromConnInfo(test::pgConnInfo() + " dbname=" + name));
        connection->connect();
    }
    // The statement has to contain :enp. It is committed at once, so transactions started later
    // can see the row.
    void exec(const std::string& sql, const std::string& enp)
    {
        db::Transaction tr(*connection);
        db::Statement(tr, sql, "seed").set("enp", enp).execute();
        tr.commit();
    }

    std::string name;
    std::unique_ptr<db::Connection> connection;
};

// The rule makes two separate lookups, in the COVID register and among identified patients. A
// hospital forming its package must make neither.
TEST(ProgramRules, CovidRegisterAndInsurance)
{
    QUORIN_REQUIRE_PG();
    IdentityDb identity;
    // Only the number ending in 1 enters the register, and nobody is identified. The first entry
    // therefore lacks one thing and the second lacks both.
    identity.exec("insert into covid (\"ENP\") values (:enp)", "3700000000000001");
    const std::string notIdentified = "Запись с ЕНП 3700000000000002 и датами лечения с 01.02.2021 по 04.02.2021 не "
                                      "проходила страховую идентификацию. ";
    const std::string notInRegister =
        "Случай с диагнозом U07 (Covid-19) не найден в федеральном регистре лиц, больных COVID-19.";
    struct Case {
        const char* name;
        Role role;
        Mode mode;
        const char* enp;
        Outcome expected;
    };
    // In the second entry the 210 text also carries the 216 text, since both come from one call
    // and the entry takes the message as it stands by then.
    const Case cases[] = {
        {"in the register, not identified", Role::Fund, Mode::Accept, "3700000000000001",
         registered(210, "Запись с ЕНП 3700000000000001 и датами лечения с 01.02.2021 по 04.02.2021 не проходила "
                         "страховую идентификацию. ")},
        {"in neither", Role::Fund, Mode::Accept, "3700000000000002",
         {.message = notInRegister + notIdentified,
          .registered = {{216, notInRegister}, {210, notInRegister + notIdentified}}}},
        {"a hospital forming looks nothing up", Role::Hospital, Mode::Form, "3700000000000002", none()},
    };
    SharedDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleRun r(db);
        r.request.role = c.role;
        r.request.mode = c.mode;
        // Declared after r, so it is destroyed before r.ui, which it was given.
        std::unique_ptr<checks::Identification> made;
        // The service is a function, so the object is made only when the rule first asks for it
        // and the same one is returned after that.
        r.services.identification = [&]() -> checks::Identification& {
            // Fails the test if a run that is not the fund's gets this far, even when the outcome
            // would still be empty.
            EXPECT_EQ(c.role, Role::Fund) << "the identity database reached";
            if (!made)
                made = std::make_unique<checks::Identification>(*identity.connection, r.ui);
            return *made;
        };
        r.oneCase(Half::Inog);
        // Marks the stay as COVID by an overlay; the patient's number laid over next is what both
        // lookups go by.
        r.overlay(1, 1, "IS_COVID_MTL", 1);
        r.overlay(1, 1, "ENP", c.enp);
        EXPECT_EQ(r.first(&RowRules::covidAndIdentification, Half::Inog), c.expected);
    }
}

} // namespace
} // namespace quorin
