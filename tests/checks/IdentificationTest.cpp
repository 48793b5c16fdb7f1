/*
 * Tests the insurance identification and the covid register lookup against a PostgreSQL database
 * made for the test, and against a port where no server answers. IdentityDb creates and fills the
 * database, CaseRow supplies the treatment case, and Identification compares the two and reports
 * through Findings into a CheckState. The two lookups fail differently: the insurance check lets
 * the connection error pass to its caller, while the covid lookup shows a message and throws
 * RunAborted.
 */
#include "FirebirdDb.h"
#include "RunRequests.h"
#include "TestSupport.h"
#include "checks/Identification.h"
#include "common/RunAborted.h"
#include "platform/db/DbError.h"
#include "platform/db/Postgres.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace quorin;
using namespace quorin::checks;
using common::Mode;
using common::Role;

namespace {

const common::RunRequest fund = test::runRequest(Role::Fund, Mode::Accept);

DateTime day(int d, int m, int y)
{
    return DateTime::fromDate(y, m, d);
}

// A fresh identity database on the test PostgreSQL, with its DateStyle set.
class IdentityDb {
public:
    explicit IdentityDb(const std::string& dateStyle)
    {
        std::random_device rd;
        // The random suffix keeps test runs on one server apart. The name is lower case, so it can
        // go unquoted into the commands and still equal datname in dropSessions.
        name = "identity_" + std::to_string(rd() % 1000000000);
        admin({"CREATE DATABASE " + name});
        conninfo = test::pgConnInfo() + " dbname=" + name;
        test::loadPgScript(conninfo, "sql/identity/postgres.sql");
        // A setting made with ALTER DATABASE applies to sessions started afterwards, so it has to
        // be in place before connect is called.
        admin({"ALTER DATABASE " + name + " SET datestyle TO '" + dateStyle + "'"});
    }

    // A connection of the program's kind; its sessions read dates by dateStyle.
    std::unique_ptr<db::Connection> connect(const std::string& dateStyle) const
    {
        auto c = db::postgresConnection(db::PgParams::fromConnInfo(conninfo));
        c->connect();
        db::Transaction tr(*c);
        // PostgreSQL takes back a SET when its transaction is rolled back; the commit below is
        // what makes the style last for the session.
        db::Statement(tr, "set datestyle to '" + dateStyle + "'", "DateStyle").execute();
        // Read back so that a test cannot run under another date order unnoticed. It is an EXPECT
        // because the ASSERT macros return without a value and do not compile in a function that
        // returns one.
        EXPECT_EQ(db::Statement(tr, "show datestyle", "DateStyle").scalar().toText(), dateStyle);
        tr.commit();
        return c;
    }

    // The defaults agree with those of CaseRow: same dates, territory, insurer and hospital, and a
    // policy open since 2020. An answer with only its ENP set therefore yields no finding, and a
    // test names just the fields meant to differ. Designated initializers must follow the order of
    // declaration, so moving a field breaks the callers.
    struct Answer {
        std::string enp;
        DateTime date1 = day(1, 3, 2024);
        DateTime date2 = day(10, 3, 2024);
        // Null is the answer for a person who was not found; such a row counts as no
        // identification at all.
        std::optional<std::string> smoOk = "37000";
        std::string smo = "45001";
        std::string mcod = "370001";
        DateTime odpolis = day(1, 1, 2020);
        std::optional<DateTime> edpolis = std::nullopt;
        DateTime dr = day(5, 5, 1980);
        // Decides between several answers for the same person and dates: the one with the latest
        // value is used.
        DateTime edited = day(11, 3, 2024);
    };
    void add(db::Connection& c, const Answer& a) const
    {
        db::Transaction tr(c);
        // The quotes keep the upper-case column names, which PostgreSQL would otherwise fold to
        // lower case. All values are bound as parameters, dates included, and must arrive
        // unchanged under either DateStyle.
        db::Statement(tr,
                      "insert into ident (\"ENP\", \"MCOD\", \"SMO\", \"SMO_OK\", \"DATE_1\", \"DATE_2\", \"ODPOLIS\", "
                      "\"EDPOLIS\", \"DR\", date_edit) values (:enp, :mcod, :smo, :smo_ok, :d1, :d2, :od, :ed, :dr, :edited)",
                      "answer")
            .set("enp", a.enp).set("mcod", a.mcod).set("smo", a.smo).set("smo_ok", a.smoOk).set("d1", a.date1)
            .set("d2", a.date2).set("od", a.odpolis).set("ed", a.edpolis).set("dr", a.dr).set("edited", a.edited)
            .execute();
        tr.commit();
    }
    void addCovid(db::Connection& c, const std::string& enp) const
    {
        db::Transaction tr(c);
        db::Statement(tr, "insert into covid (\"ENP\") values (:enp)", "covid").set("enp", enp).execute();
        tr.commit();
    }

    // Ends every session of the database, as a server going away would.
    void dropSessions() const
    {
        // Issued from psql's own session, opened without this database's name, so the command does
        // not cut off the connection it runs on.
        admin({"select pg_terminate_backend(pid) from pg_stat_activity where datname = '" + name + "'"});
    }

    std::string name;
    std::string conninfo;

private:
    static void admin(const std::vector<std::string>& commands)
    {
        // Each command gets its own -c because CREATE DATABASE cannot run inside a transaction
        // block, which several statements in one -c would form. ON_ERROR_STOP makes psql end with
        // a non-zero code at the first failure, and that becomes the exception below; -X keeps a
        // personal psqlrc from changing the outcome.
        std::vector<std::string> args = {"psql", test::pgConnInfo(), "-X", "-q", "-v", "ON_ERROR_STOP=1"};
        for (const auto& c : commands) {
            args.push_back("-c");
            args.push_back(c);
        }
        const auto result = test::runCommand(args);
        if (result.exitCode != 0)
            throw std::runtime_error(result.output);
    }
};

// The columns of a row of SP_PROVERKI that the identification reads.
struct CaseRow {
    // Only the first ward stay of a case is looked up; with 2 the check returns without a query.
    int nomMtl = 1;
    std::string enp;
    DateTime in = day(1, 3, 2024);
    DateTime out = day(10, 3, 2024);
    std::string smoOk = "37000";
    // With 1 the insurer and the attached hospital are not compared, only the territory and the
    // dates of the policy.
    int inog = 0;
    std::string smo = "45001";
    std::string mcod = "370001";

    db::Row row() const
    {
        // The names must stay in the order of the values in the next line, since a row pairs them
        // by position. The list is built once and shared by all rows.
        static const auto columns = std::make_shared<db::Columns>(
            std::vector<std::string>{"NOMMTL", "ENP", "DIN_STAC", "DOUT_STAC", "SMO_OK", "Inog", "SMO", "mcod"});
        return db::Row(columns, {nomMtl, enp, in, out, smoOk, inog, smo, mcod});
    }
};

// A connection to a port where no server answers, with a password that must
// never show.
constexpr const char* secretPassword = "Пароль-не-показывать-7319";
// Building the connection does not open it, so a test can hold it and still see that no attempt to
// connect was made.
std::unique_ptr<db::Connection> deadConnection()
{
    db::PgParams p;
    p.host = "127.0.0.1";
    p.port = "1";
    p.dbname = "identity";
    p.user = "postgres";
    p.password = secretPassword;
    return db::postgresConnection(p);
}

// What a server that does not answer is reported with: which setting names
// it, then the driver's own words; never the password.
void expectUnreachableText(const std::string& text)
{
    EXPECT_NE(text.find("Не удалось подключиться к базе идентификации identity (127.0.0.1:1): сервер отказал в "
                        "подключении. Базу задаёт ключ IdentityHost файла настроек quorin.ini.\nСообщение драйвера: "),
              std::string::npos)
        << text;
    // The search begins after the driver prefix because the program's own sentence already
    // contains the address. If the prefix is absent, the inner find gives npos, the outer one
    // finds nothing from there, and the check fails.
    EXPECT_NE(text.find("127.0.0.1", text.find("Сообщение драйвера: ")), std::string::npos) << text; // the driver's text
    EXPECT_EQ(text.find(secretPassword), std::string::npos) << text;
}

// Text left by earlier checks; findings must be added after it and not replace it.
const std::string prior = "Прежнее; ";
const std::string territoryText =
    "Не совпадение с идентификацией страховой принадлежности: Не верно указана территория страхования. ";
const std::string smoText = "Не совпадение с идентификацией страховой принадлежности: Не верно указан код СМО. ";
const std::string mcodText =
    "Не совпадение с идентификацией страховой принадлежности: Реестровый номер МО, к которой прикреплен человек. ";

// The dates are those of a default CaseRow, so this text fits only cases that leave in and out
// alone.
std::string notIdentified(const std::string& enp)
{
    return "Запись с ЕНП " + enp + " и датами лечения с 01.03.2024 по 10.03.2024 не проходила страховую "
           "идентификацию. ";
}

// The date given is the policy's start even when its end is the trouble: answer 06 ended on 5
// March 2024, yet its message names 01.01.2020.
std::string noPolicy(const std::string& from)
{
    return "Ошибка идентификации: на дату начала лечения 01.03.2024 нет действующего полиса, указанный полис в базе "
           "идентификации действует с " + from + ". ";
}

class Identify : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(Identify, FindingsOfTheIdentificationAnswers)
{
    QUORIN_REQUIRE_PG();
    IdentityDb db(GetParam());
    auto identity = db.connect(GetParam());

    // 01: only an answer for other dates, and one that did not find the person.
    db.add(*identity, {.enp = "3700000000000001", .date1 = day(2, 3, 2024)});
    // Both answers for 01 must be passed over: the first has the right person but starts on 2
    // March instead of 1 March, the second has the right dates but no territory.
    db.add(*identity, {.enp = "3700000000000001", .smoOk = std::nullopt});
    db.add(*identity, {.enp = "3700000000000002"});
    // The policy begins on 5 March, four days after the admission, and the patient is an adult, so
    // a finding is due.
    db.add(*identity, {.enp = "3700000000000003", .odpolis = day(5, 3, 2024)});
    // 04: a newborn, 30 days old at admission, insured from after the admission.
    db.add(*identity, {.enp = "3700000000000004", .odpolis = day(5, 3, 2024), .dr = day(31, 1, 2024)});
    // 05: the latest answer counts.
    db.add(*identity, {.enp = "3700000000000005", .smo = "45002", .edited = day(12, 3, 2024)});
    // This older answer, edited on 11 March, is inserted last and agrees with the case. Taking the
    // last row inserted would give no finding; taking the latest edit gives insurer 45002 and a
    // mismatch.
    db.add(*identity, {.enp = "3700000000000005"});
    // 06: insured elsewhere, the policy ended before the discharge.
    db.add(*identity, {.enp = "3700000000000006", .smoOk = "45000", .edpolis = day(5, 3, 2024)});

    struct Case {
        const char* what;
        CaseRow row;
        std::vector<std::pair<int, std::string>> findings;
    };
    const Case cases[] = {
        {"no answer", {.enp = "3700000000000009"}, {{210, notIdentified("3700000000000009")}}},
        {"answers for other dates only", {.enp = "3700000000000001"}, {{210, notIdentified("3700000000000001")}}},
        {"all agrees", {.enp = "3700000000000002"}, {}},
        {"policy from after the admission", {.enp = "3700000000000003"}, {{207, noPolicy("05.03.2024")}}},
        {"newborn", {.enp = "3700000000000004"}, {}},
        {"latest answer", {.enp = "3700000000000005"}, {{207, smoText}}},
        {"insurer and attachment", {.enp = "3700000000000002", .smo = "45002", .mcod = "370002"},
         {{207, smoText}, {207, mcodText}}},
        {"out of territory: territory only",
         {.enp = "3700000000000002", .smoOk = "45000", .inog = 1, .smo = "99999", .mcod = "450001"},
         {{207, territoryText}}},
        {"out of territory: policy ended", {.enp = "3700000000000006", .smoOk = "45000", .inog = 1},
         {{207, noPolicy("01.01.2020")}}},
        {"second ward stay", {.nomMtl = 2, .enp = "3700000000000009"}, {}},
    };

    ui::ScriptedUi ui;
    // One object serves all the cases, so nothing kept from an earlier person may affect the next.
    Identification identification(*identity, ui);
    for (const auto& c : cases) {
        common::CheckState state;
        state.curCaseId = 500;
        state.curPrNov = 1;
        state.caseMessage = prior;
        Findings findings(state, fund);
        identification.checkInsurance(c.row.row(), findings);

        // Grows with each finding, because an entry holds the case message as it stood when the
        // entry was made. With a wrong insurer and a wrong hospital, the first entry has the prior
        // text and the insurer's, the second has those and the hospital's.
        std::string expected = prior;
        // An ASSERT, since the loop below indexes checkErrors by the number of expected findings.
        ASSERT_EQ(state.checkErrors.size(), c.findings.size()) << c.what;
        for (size_t i = 0; i < c.findings.size(); ++i) {
            expected += c.findings[i].second;
            EXPECT_EQ(state.checkErrors[i].errorCode, c.findings[i].first) << c.what;
            EXPECT_EQ(state.checkErrors[i].errorText, expected) << c.what; // the whole message as it stood
            EXPECT_EQ(state.checkErrors[i].idIll, 500) << c.what;
        }
        EXPECT_EQ(state.caseMessage, expected) << c.what;
    }
    ui.verify();
}

// The two styles differ in the order of day and month. The dates in use can be read either way,
// 05.03 as 5 March or as 3 May, so a date passed as text in the wrong order would change the
// findings under one of them.
INSTANTIATE_TEST_SUITE_P(DateStyles, Identify, ::testing::Values("ISO, DMY", "ISO, MDY"));

TEST(Identification, LooksNothingUpOutsideTheFundOrBeyondTheFirstStay)
{
    auto dead = deadConnection();
    ui::ScriptedUi ui;
    Identification identification(*dead, ui);
    struct Case { Role who; int nomMtl; };
    // A lookup over this connection would throw, so a quiet return shows that none was tried. The
    // third case is at the fund and differs from the failing call below only in its second ward
    // stay.
    for (const auto& c : {Case{Role::Hospital, 1}, Case{Role::FirstInsurer, 1}, Case{Role::Fund, 2}}) {
        common::CheckState state;
        const common::RunRequest ctx = test::runRequest(c.who, c.who == Role::Fund ? Mode::Accept : Mode::Form);
        Findings findings(state, ctx);
        EXPECT_NO_THROW(identification.checkInsurance(CaseRow{.nomMtl = c.nomMtl, .enp = "1"}.row(), findings));
        EXPECT_TRUE(state.checkErrors.empty());
        EXPECT_TRUE(state.caseMessage.empty());
    }
    EXPECT_FALSE(dead->connected());

    // At the fund the failure passes to the run: it names the setting of the
    // server and keeps the driver's words, never the password.
    common::CheckState state;
    Findings findings(state, fund);
    try {
        identification.checkInsurance(CaseRow{.enp = "1"}.row(), findings);
        ADD_FAILURE() << "no error from a server that does not answer";
    } catch (const std::exception& e) {
        expectUnreachableText(e.what());
    }
    // A failed lookup must not leave an entry as if the person had not been identified.
    EXPECT_TRUE(state.checkErrors.empty());
    ui.verify();
}

TEST(Identification, CovidRegister)
{
    QUORIN_REQUIRE_PG();
    IdentityDb db("ISO, MDY");
    auto identity = db.connect("ISO, MDY");
    db.addCovid(*identity, "3700000000000001");
    db.addCovid(*identity, "3700000000000001"); // listed twice is still found

    ui::ScriptedUi ui;
    Identification identification(*identity, ui);
    EXPECT_TRUE(identification.isInCovidRegister("3700000000000001"));
    EXPECT_FALSE(identification.isInCovidRegister("3700000000000002"));

    // The server goes away: the user is told, the run ends, nothing counts as not found.
    db.dropSessions();
    ui.expectMessage("Ошибка при проверке случая в реестре ковидных:");
    EXPECT_THROW(identification.isInCovidRegister("3700000000000001"), common::RunAborted);
    ui.verify();
}

TEST(Identification, CovidErrorNamesTheServersSettingAndShowsNoPassword)
{
    auto dead = deadConnection();
    ui::ScriptedUi ui;
    Identification identification(*dead, ui);
    // The expected message is scripted before the call that shows it, and verify then confirms
    // that it came.
    ui.expectMessage("Ошибка при проверке случая в реестре ковидных:");
    EXPECT_THROW(identification.isInCovidRegister("3700000000000001"), common::RunAborted);
    ui.verify();
    ASSERT_EQ(ui.messages().size(), 1u);
    expectUnreachableText(ui.messages()[0].request.text);
}
