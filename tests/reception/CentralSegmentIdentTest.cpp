/*
 * Checks how a patient's case is compared with the answers kept in a central register, using a
 * Firebird database that each test creates and fills. addInsured() makes a case in a registry of
 * its own, column() alters what the check sees of its first stay, and add() stores an answer of
 * the register. identify() then runs the identification rule alone and returns the texts it
 * registered, while the later tests go through the whole stage and also look at the lines of the
 * act. The case number ties these steps together: addInsured() must come first, because the others
 * work on the current one.
 */
#include "FirebirdDb.h"
#include "RowRuleFixture.h"
#include "checks/CentralSegmentIdent.h"
#include "platform/db/Firebird.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorin {
namespace {

using checks::CheckErrorCode;
using checks::CheckHalf;
using reception::Half;

// Compared as a whole, including the blank at its end.
const char* const kNotIdentified = "Запись не проходила страховую идентификацию в VA RAZ. ";

DateTime feb(int d, int hour = 0) { return DateTime::fromDateTime(2021, 2, d, hour, 0, 0); }

// One answer of the register for the period of the case's stay (01.02.2021
// to 04.02.2021), by default for the patient himself (born on the case's
// birth date), matching his policy and document, from another territory,
// answered the day after the discharge.
struct Answer {
    std::string fam = "ИВАНОВ", im = "ИВАН", ot = "ИВАНОВИЧ";
    // Left empty, it becomes 1 January of the year 1940 plus the case number, for example 1941 for
    // case 1. The representative's fields, left empty, are stored as null.
    std::optional<DateTime> dr{};
    std::optional<std::string> famP{}, imP{}, otP{};
    std::optional<DateTime> drP{};
    std::string terr = "46000";
    std::string spolis = "", npolis = "3755310829000123";
    std::string docser = "45 01", docnum = "123456";
    int answer = 1;
    std::optional<DateTime> date1 = DateTime::fromDate(2021, 1, 1);
    std::optional<DateTime> date2 = DateTime::fromDate(2021, 12, 31);
    DateTime dateEdit = feb(5, 10);
};

// Out-of-territory cases, each in a registry of its own, and a central
// segment the test fills.
struct IdentRun : test::RowRuleRun {
    IdentRun()
    {
        // The database file has to exist before the connection is opened.
        test::createCentralDb(dir.path() / "central.fdb");
        central = db::firebirdConnection({(dir.path() / "central.fdb").string(), "SYSDBA", "", 3});
        central->connect();
        centralTr = std::make_unique<db::Transaction>(*central);
    }
    ~IdentRun()
    {
        // An exception must not leave a destructor, and the commit can fail where a test has
        // closed the connection.
        try {
            centralTr->commit();
        } catch (...) {
        }
    }
    IdentRun(const IdentRun&) = delete;
    IdentRun& operator=(const IdentRun&) = delete;

    // Case 1, not a newborn, insured in territory 46000 with the document
    // "45 01" 123456.
    void addInsured(int stays = 1)
    {
        // One number serves as both registry and case. Each new one also moves the birth year, so
        // answers stored for earlier cases in the same database do not fit the new patient.
        ++id;
        registry(id, Half::Inog);
        addCase({.idIll = id, .repn = id, .nomib = "1", .stays = stays});
        exec("update stacion set novor = 0, smo_ok = '46000', d_seria = '45 01', d_nomber = '123456' where id_ill = :id",
             {{"id", id}});
    }

    void add(const Answer& a)
    {
        test::execSql(*centralTr,
                      "insert into pacient (fam, im, ot, dr, fam_p, im_p, ot_p, dr_p, date_begin, date_end, terr_oms, "
                      "spolis, npolis, docser, docnum, answer, date_1, date_2, date_edit) values (:fam, :im, :ot, :dr, "
                      ":fam_p, :im_p, :ot_p, :dr_p, :b, :e, :terr, :spolis, :npolis, :docser, :docnum, :answer, :d1, "
                      ":d2, :edit)",
                      {{"fam", a.fam}, {"im", a.im}, {"ot", a.ot},
                       {"dr", a.dr.value_or(DateTime::fromDate(1940 + id, 1, 1))}, {"fam_p", a.famP}, {"im_p", a.imP},
                       {"ot_p", a.otP}, {"dr_p", a.drP}, {"b", feb(1)}, {"e", feb(4)}, {"terr", a.terr},
                       {"spolis", a.spolis}, {"npolis", a.npolis}, {"docser", a.docser}, {"docnum", a.docnum},
                       {"answer", a.answer}, {"d1", a.date1}, {"d2", a.date2}, {"edit", a.dateEdit}});
        // The check is given the connection and not this transaction, so it can count on seeing
        // only committed answers.
        centralTr->commit();
    }

    std::vector<std::string> identify()
    {
        // No other rule is set, so what gets registered comes from the identification.
        checks::RowRules rules;
        rules.centralIdentification = checks::centralIdentificationRule();
        firstSection(id, CheckHalf::Inog, rules, central.get());
        return registered(CheckErrorCode::Identification);
    }

    // The stay's column in the checking procedure's row.
    void column(const std::string& name, db::Value value) { overlay(id, 1, name, std::move(value)); }

    // Declared before the transaction, so that it is destroyed after it.
    std::unique_ptr<db::Connection> central;
    std::unique_ptr<db::Transaction> centralTr;
    int id = 0; // the case being checked
};

struct IdentCase {
    const char* name;
    // Runs after addInsured(), so the columns and answers it sets belong to the new case.
    std::function<void(IdentRun&)> setUp;
    std::vector<std::string> registered; // with code 210
};

// The stay ends on 4 February. A policy that ends on the 3rd is reported as a change of territory
// when the answer came on the 5th, but as an identification made too early when it came on the
// 3rd. A policy that ended on 15 January gives a third text, even with that early answer. Two
// mismatches in one answer are registered as one text.
const IdentCase kIdentCases[] = {
    {"no answer", [](IdentRun&) {}, {kNotIdentified}},
    {"a matching answer that covers the stay", [](IdentRun& r) { r.add({}); }, {}},
    {"a newborn is looked up by the representative",
     [](IdentRun& r) {
         // The child's own name in the answer differs from the case's, so only the
         // representative's data can find it. The blank after the surname must not prevent that.
         r.column("NOVOR", 1);
         r.column("PR_FAM", "ПЕТРОВА ");
         r.column("PR_IM", "АННА");
         r.column("PR_OT", "ИВАНОВНА");
         r.column("PR_DR", DateTime::fromDate(1990, 5, 6));
         r.add({.fam = "НОВОРОЖДЕННЫЙ",
                .famP = "ПЕТРОВА",
                .imP = "АННА",
                .otP = "ИВАНОВНА",
                .drP = DateTime::fromDate(1990, 5, 6)});
     },
     {}},
    {"a later answer that mismatches and an earlier one that matches",
     [](IdentRun& r) {
         // The answer of 6 February is examined first and has another policy number; the one of
         // the 5th still clears the case, so a mismatch does not end the search.
         r.add({});
         r.add({.npolis = "999", .dateEdit = feb(6)});
     },
     {}},
    {"the policy and document that mismatch",
     [](IdentRun& r) { r.add({.npolis = "999", .docnum = "654321"}); },
     {"Ош.идентификации: указан полис № 3755310829000123 вместо \"999\"; Ош.идент.:  указан док.№ 123456 вместо "
      "\"654321\"; "}},
    {"an answer from another territory", [](IdentRun& r) { r.add({.terr = "47000"}); },
     {"Ош.идент.: терр.страхования 46000 вместо 47000"}},
    {"answer 3", [](IdentRun& r) { r.add({.answer = 3}); }, {"Не найден в ЦС."}},
    {"a policy that ends within the stay",
     [](IdentRun& r) { r.add({.date2 = feb(3)}); },
     {"Смена территории страхования в период лечения. "}},
    {"a policy that ends within the stay, answered before the discharge",
     [](IdentRun& r) { r.add({.date2 = feb(3), .dateEdit = feb(3, 10)}); },
     {"Идентификация должна быть произведена после выписки пациента. "}},
    {"a policy that ended before the stay, answered before the discharge",
     [](IdentRun& r) { r.add({.date2 = DateTime::fromDate(2021, 1, 15), .dateEdit = feb(3, 10)}); },
     {"На период лечения отсутствует действующий полис. "}},
    {"answer 2 of the latest answer counts though it does not cover the stay",
     [](IdentRun& r) { r.add({.answer = 2, .date2 = feb(3)}); }, {}},
    {"a series written with the number",
     [](IdentRun& r) {
         // The case has series and number in one field, the register in two; АБ and 123456
         // together must equal АБ123456.
         r.column("NUMBER", "АБ123456");
         r.add({.spolis = "АБ", .npolis = "123456"});
     },
     {}},
    {"an insurer of the home territory",
     [](IdentRun& r) {
         // Policy and document both differ from the case's, yet nothing is registered once the
         // insurer's territory and the answer's are both 37000.
         r.column("H_SMOOK", "37000");
         r.add({.terr = "37000", .npolis = "999", .docnum = ""});
     },
     {}},
};

TEST(CentralSegmentIdent, ExaminesTheAnswersFromTheLatest)
{
    IdentRun r;
    for (const auto& c : kIdentCases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all the cases, so errors registered for the one before must go
        // first.
        r.run.checks = {};
        r.addInsured();
        c.setUp(r);
        EXPECT_EQ(r.identify(), c.registered);
    }
}

TEST(CentralSegmentIdent, IdentifiesACaseOnceAtItsLastStay)
{
    IdentRun r;
    r.addInsured(3);
    r.checkStage(Half::Inog, true, r.central.get());
    // Three stays without any answer give one entry, not three. The assertion also guards front()
    // below, which needs a list that is not empty.
    ASSERT_EQ(r.registered(CheckErrorCode::Identification), std::vector<std::string>{kNotIdentified});
    EXPECT_EQ(r.run.checks.checkErrors.front().idIll, 1);
}

// An unreachable central segment is said to be so, and why: the failure of
// the connection names the database and its key.
TEST(CentralSegmentIdent, AnUnreachableCentralSegmentIsSaidSo)
{
    IdentRun r;
    r.addInsured();
    // The connection object is still passed on, but closed, together with the reason the stage is
    // to report.
    r.central->disconnect();
    const std::string why = "Не удалось подключиться к базе центрального сегмента srv:/cs.fdb: сервер отказал в "
                            "подключении. Базу задаёт ключ CSbase файла настроек quorin.ini.";
    const auto act = r.checkStage(Half::Inog, true, r.central.get(), why + "\nСообщение драйвера: refused");
    // Guards the copy of three lines below. The line break in the reason must split it into
    // separate lines of the act, after the fixed heading.
    ASSERT_GE(act.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(act.begin(), act.begin() + 3),
              (std::vector<std::string>{checks::kCentralSegmentUnreachable, why, "Сообщение драйвера: refused"}));
    // The case has no answer, but that cannot be known without the register, so it must not be
    // reported as unidentified.
    EXPECT_TRUE(r.registered(CheckErrorCode::Identification).empty());
}

TEST(CentralSegmentIdent, NoneConfiguredGivesNothing)
{
    IdentRun r;
    r.addInsured();
    // The connection is open and the case has no answer, so the false alone must keep the check
    // from running: with true, the same case is registered as not identified.
    const auto act = r.checkStage(Half::Inog, false, r.central.get());
    EXPECT_EQ(std::count(act.begin(), act.end(), std::string(checks::kCentralSegmentUnreachable)), 0);
    EXPECT_TRUE(r.registered(CheckErrorCode::Identification).empty());
}

} // namespace
} // namespace quorin
