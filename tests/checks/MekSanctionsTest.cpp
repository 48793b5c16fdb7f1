/*
 * Follows check findings from a CheckState into two databases: a scratch Firebird one with the
 * cases and a PostgreSQL one with the acts. registerError collects findings, call() supplies the
 * invoice, and saveMekSanctions turns the entries not yet processed into sums on the cases, rows
 * of mek_cases and sanctions. The expertise transaction belongs to the caller, who can roll it
 * back, while sanctions already written to the acts database stay. The remaining tests read the
 * acts database through hasPlanRefusal and build its connection from the settings file with
 * setupActsConnection.
 */
#include "ActsDb.h"
#include "FirebirdDb.h"
#include "RunRequests.h"
#include "TestSupport.h"
#include "checks/MekSanctions.h"
#include "common/RunAborted.h"
#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorin;
using namespace quorin::checks;
using common::CheckState;
using common::RunRequest;

namespace {

// An expertise database with two cases of two ward stays each.
class ExpertiseDb {
public:
    ExpertiseDb()
    {
        // The database file is created before the connection opens it. Nothing is committed here,
        // so the seeded rows live in tr until a test commits or drops them.
        test::createExpertiseDb(dir.path() / "expertise.fdb");
        connection = db::firebirdConnection({(dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        for (int idIll : {101, 102}) {
            db::Statement(*tr, "insert into stacion (id_ill, repn, family) values (:id, 1, 'ИВАНОВ')", "case")
                .set("id", idIll).execute();
            // Stay 1 costs 1000 invoiced and 900 computed, stay 2 costs 2000 and 1800. A case
            // therefore sums to 3000 by cost_sf and to 2700 by ocncost, and the total tells which
            // of the two was used.
            for (int nom : {1, 2})
                db::Statement(*tr, "insert into mtl (id_ill, repn, nom_mtl, cost_sf, ocncost) "
                                   "values (:id, 1, :nom, :cost_sf, :ocncost)", "stay")
                    .set("id", idIll).set("nom", nom).set("cost_sf", 1000.0 * nom).set("ocncost", 900.0 * nom).execute();
        }
    }
    db::Row caseRow(int idIll)
    {
        // Reads through the transaction that the code under test writes with, so its uncommitted
        // changes are visible.
        return db::Statement(*tr, "select * from stacion where id_ill = :id", "read").set("id", idIll).one();
    }
    std::int64_t count(const std::string& sql)
    {
        return db::Statement(*tr, sql, "count").scalar().toInt();
    }

    test::TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
};

using test::ActsDb;

const RunRequest fundAccepting = test::runRequest(common::Role::Fund, common::Mode::Accept);

void registerError(CheckState& state, const RunRequest& request, int idIll, const std::string& text,
                   bool keepCost = false)
{
    // A fresh text for each finding, so nothing carries over from one registered case to the next.
    // With keepCost false the stays are reset to their invoiced cost when the sanctions are saved;
    // with true they keep the computed one.
    std::string caseText;
    addCheckError(state, request, caseText, text, CheckErrorCode::FormatAndLogic, idIll, caseText, keepCost);
}

MekCall call(double amount)
{
    // Only the amount varies between calls. The repn of 1 matches the seeded cases, and the
    // insurer, the report date and the error type come back in the rows the first test reads.
    MekCall c;
    c.smo = "45001";
    c.repn = 1;
    c.mcod = 370001;
    c.reportDate = DateTime::fromDate(2024, 3, 31);
    c.stacType = common::StacType::RoundTheClock;
    c.amount = Money::fromDouble(amount);
    c.errorType = 1;
    return c;
}

} // namespace

TEST(MekSanctions, WritesMekSumsCasesAndSanctionsWithTheAmountOnEachCasesFirstEntry)
{
    QUORIN_REQUIRE_PG();
    ExpertiseDb expertise;
    ActsDb acts;
    CheckState state;
    // This value is expected back in the pr_nov column of each sanction.
    state.curPrNov = 1;
    const RunRequest& fund = fundAccepting;

    // Case 101's findings come on two rows of the checks, case 102's on one.
    registerError(state, fund, 101, "первая; ");
    // Saving between the registrations makes 101's two findings arrive in separate calls, so the
    // rule that a case's amount is entered once has to hold across calls as well.
    saveMekSanctions(state, fund, {*expertise.tr, acts.connection.get(), true}, call(3000));
    registerError(state, fund, 101, "вторая; ");
    registerError(state, fund, 102, "третья; ", true);
    saveMekSanctions(state, fund, {*expertise.tr, acts.connection.get(), true}, call(2500));

    // The stays of 101 went back to the invoiced cost; 102 kept its computed one.
    EXPECT_DOUBLE_EQ(expertise.caseRow(101)["SUM_MEK"].toDouble(), 3000.0);
    // 1000 + 2000 = 3000 for case 101, where the computed costs would have given 900 + 1800 =
    // 2700.
    EXPECT_DOUBLE_EQ(expertise.caseRow(101)["OCNCOSTMTL"].toDouble(), 3000.0);
    EXPECT_DOUBLE_EQ(expertise.caseRow(102)["SUM_MEK"].toDouble(), 2700.0);
    EXPECT_TRUE(expertise.caseRow(102)["SUM_MEE"].isNull());
    EXPECT_EQ(expertise.caseRow(102)["EXPERT"].textOr("").substr(0, 1), "4");
    // One row for each finding, not for each case: two for 101 and one for 102.
    EXPECT_EQ(expertise.count("select count(*) from mek_cases"), 3);
    EXPECT_EQ(expertise.count("select count(*) from mek_cases where error_type = 1"), 3);

    const auto rows = acts.sanctions();
    ASSERT_EQ(rows.size(), 3u);
    struct Expect { int idcase; double sSum; double sumv; const char* com; };
    // s_sum carries the amount on a case's first entry and 0 on later ones, so adding up the
    // column counts a case once. sumv repeats the amount of the call: 101's second entry has s_sum
    // 0 and sumv 2500.
    const Expect expected[] = {{101, 3000, 3000, "первая; "}, {101, 0, 2500, "вторая; "}, {102, 2500, 2500, "третья; "}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["idcase"].toInt(), expected[i].idcase) << i;
        EXPECT_DOUBLE_EQ(rows[i]["s_sum"].toDouble(), expected[i].sSum) << i;
        EXPECT_DOUBLE_EQ(rows[i]["sumv"].toDouble(), expected[i].sumv) << i;
        EXPECT_EQ(rows[i]["s_com"].toText(), expected[i].com) << i;
        EXPECT_EQ(rows[i]["usl_ok"].toInt(), 1);
        EXPECT_EQ(rows[i]["smo"].toInt(), 45001);
        EXPECT_EQ(rows[i]["s_osn"].toInt(), 207);
        EXPECT_EQ(rows[i]["s_ist"].toInt(), 2);
        EXPECT_EQ(rows[i]["s_tip"].toInt(), 1);
        EXPECT_EQ(rows[i]["pr_nov"].toInt(), 1);
        EXPECT_EQ(rows[i]["date_report"].toDate(), DateTime::fromDate(2024, 3, 31));
    }
    // Written entries are not written again.
    saveMekSanctions(state, fund, {*expertise.tr, acts.connection.get(), true}, call(1));
    EXPECT_EQ(acts.sanctions().size(), 3u);
}

TEST(MekSanctions, TheCommentIsCutToItsTwoHundredFiftyCharacters)
{
    QUORIN_REQUIRE_PG();
    ExpertiseDb expertise;
    ActsDb acts;
    CheckState state;
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += "ж";
    registerError(state, fundAccepting, 101, longText);
    saveMekSanctions(state, fundAccepting, {*expertise.tr, acts.connection.get(), true}, call(10));
    // The string holds 300 letters of two bytes, 600 bytes in all. A cut that counted bytes would
    // keep 125 letters instead of 250.
    EXPECT_EQ(acts.sanctions()[0]["s_com"].toText(), longText.substr(0, 500)); // 250 two-byte letters
}

TEST(MekSanctions, WhoWritesWhat)
{
    struct Case { int who; int mode; bool mekSums; };
    // Role and mode decide together: role 2 gets the sums with mode 0 and not with mode 1, while
    // role 1 gets them with mode 1.
    for (const Case c : {Case{2, 0, true}, Case{1, 1, true}, Case{2, 1, false}, Case{2778, 1, false}}) {
        ExpertiseDb expertise;
        CheckState state;
        const RunRequest ctx = test::runRequest(common::Role{c.who}, common::Mode{c.mode});
        registerError(state, ctx, 101, "ошибка; ");
        // A hospital has no acts database; the others' is off here too.
        saveMekSanctions(state, ctx, {*expertise.tr, nullptr, false}, call(100));
        EXPECT_EQ(expertise.count("select count(*) from mek_cases"), c.mekSums ? 1 : 0) << c.who << "/" << c.mode;
        // The case row and mek_cases must agree: either both are written or neither is.
        EXPECT_EQ(expertise.caseRow(101)["SUM_MEK"].isNull(), !c.mekSums) << c.who << "/" << c.mode;
    }
}

TEST(MekSanctions, PlanRefusalLooksForReasons62And212And213)
{
    QUORIN_REQUIRE_PG();
    ActsDb acts;
    {
        // The block ends the transaction before the lookups start. hasPlanRefusal receives the
        // settings file and no connection, so it reads over a connection of its own and would not
        // see uncommitted rows.
        db::Transaction tr(*acts.connection);
        // The row with idcase 0 carries reason 62, one of those looked for, so the false result
        // for it below comes from the idcase and not from the reason.
        for (auto [idcase, osn] : {std::pair{11, 212}, std::pair{12, 207}, std::pair{0, 62}}) {
            db::Statement(tr, "{CALL sp_set_sank(1, 5, :d, :idcase, 1, 45, 0, 0, 0, 1, :osn, '', 2, -1, 0, 1)}", "seed")
                .set("d", DateTime::fromDate(2024, 2, 1)).set("idcase", idcase).set("osn", osn).execute();
        }
        tr.commit();
    }
    test::TempDir dir;
    os::IniFile ini(dir / "quorin.ini");
    ini.writeText("Options", "AKTConStr", acts.odbc);
    ui::ScriptedUi ui;
    const DateTime date = DateTime::fromDate(2024, 2, 1);
    // The calls below differ from this one in a single argument each, which ties each false to
    // that argument.
    EXPECT_TRUE(hasPlanRefusal(11, 5, 1, date, true, ini, ui));
    EXPECT_FALSE(hasPlanRefusal(12, 5, 1, date, true, ini, ui));  // reason 207
    EXPECT_FALSE(hasPlanRefusal(0, 5, 1, date, true, ini, ui));   // an idcase of 0
    EXPECT_FALSE(hasPlanRefusal(11, 6, 1, date, true, ini, ui));  // another registry
    EXPECT_FALSE(hasPlanRefusal(11, 5, 1, date, false, ini, ui)); // no acts database
    ui.verify();
}

TEST(MekSanctions, ABrokenActsConnectionIsShownAndEndsTheRun)
{
    test::TempDir dir;
    os::IniFile ini(dir / "quorin.ini");
    // The setting points at port 1 of the local machine, where no server is expected to listen, so
    // the attempt fails without a real acts database.
    ini.writeText("Options", "AKTConStr", "Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;User ID=sa;Password=secret");
    ui::ScriptedUi ui;
    ui.expectMessage("Ошибка при поиске причины отказа повторного с прошлого месяца. ");
    // The failed connection reaches the caller as RunAborted after the box was shown, not as a
    // plain false that would read as "no refusal found".
    EXPECT_THROW(hasPlanRefusal(1, 1, 1, DateTime::fromDate(2024, 2, 1), true, ini, ui), common::RunAborted);
    // The box may describe the failure but must not repeat the password from the connection
    // string.
    EXPECT_EQ(ui.messages()[0].request.text.find("secret"), std::string::npos);
    ui.verify();
}

TEST(MekSanctions, BothFormsOfTheConnectionSettingBecomeOdbcConnections)
{
    test::TempDir dir;
    os::IniFile ini(dir / "quorin.ini");
    ini.writeText("Options", "AKTConStr", "Provider=SQLOLEDB.1;Password=p;User ID=u;Initial Catalog=acts;Data Source=srv");
    // setupActsConnection only prepares the connection, so this half needs no server. Data Source
    // becomes Server and Initial Catalog becomes Database.
    auto ado = setupActsConnection(ini);
    EXPECT_NE(ado->description().find("Server=srv"), std::string::npos);
    EXPECT_NE(ado->description().find("Database=acts"), std::string::npos);
    // Searching for "=p;" looks for the letter as a whole value; a bare "p" could match inside
    // other words.
    EXPECT_EQ(ado->description().find("=p;"), std::string::npos);
    // Connecting needs PostgreSQL, so this half is left out where none is configured, while the
    // checks above still count.
    if (!test::pgConnInfo().empty()) {
        ActsDb acts;
        ini.writeText("Options", "AKTConStr", acts.odbc);
        auto odbc = setupActsConnection(ini);
        odbc->connect();
        EXPECT_TRUE(odbc->connected());
    }
}

TEST(MekSanctions, AStayWithoutAnInvoicedCostKeepsItsComputedCost)
{
    ExpertiseDb expertise;
    // A case loaded from a DBF package: no invoiced cost; and a case without stays.
    db::Statement(*expertise.tr, "insert into stacion (id_ill, repn, family) values (:id, 1, 'ПЕТРОВ')", "case")
        .set("id", 103).execute();
    db::Statement(*expertise.tr, "insert into stacion (id_ill, repn, family) values (:id, 1, 'СИДОРОВ')", "case")
        .set("id", 104).execute();
    // cost_sf is not named in the insert and stays null, which is what marks these stays as having
    // no invoiced cost.
    for (auto [nom, cost] : {std::pair{1, 500.0}, std::pair{2, 700.0}})
        db::Statement(*expertise.tr, "insert into mtl (id_ill, repn, nom_mtl, ocncost) values (103, 1, :nom, :cost)",
                      "stay")
            .set("nom", nom).set("cost", cost).execute();
    CheckState state;
    const RunRequest hospitalForming = test::runRequest(common::Role::Hospital, common::Mode::Form);
    registerError(state, hospitalForming, 103, "ошибка; ");
    registerError(state, hospitalForming, 104, "ошибка; ");
    saveMekSanctions(state, hospitalForming, {*expertise.tr, nullptr, false}, call(1));

    // 500 + 700 = 1200. Resetting to the missing invoiced cost would have wiped both values.
    EXPECT_EQ(expertise.count("select sum(ocncost) from mtl where id_ill = 103"), 1200);
    EXPECT_DOUBLE_EQ(expertise.caseRow(103)["SUM_MEK"].toDouble(), 1200.0);
    EXPECT_DOUBLE_EQ(expertise.caseRow(103)["OCNCOSTMTL"].toDouble(), 1200.0);
    // Without stays there is nothing to add, and the sum is written as 0.
    EXPECT_DOUBLE_EQ(expertise.caseRow(104)["SUM_MEK"].toDouble(), 0.0);
    // A stay with an invoiced cost is still reset to it.
    registerError(state, hospitalForming, 101, "ошибка; ");
    saveMekSanctions(state, hospitalForming, {*expertise.tr, nullptr, false}, call(1));
    EXPECT_DOUBLE_EQ(expertise.caseRow(101)["SUM_MEK"].toDouble(), 3000.0);
}

TEST(MekSanctions, WhenTheActsDatabaseRefusesAnEntryTheEarlierSanctionsStayThereAndTheRunRollsBack)
{
    QUORIN_REQUIRE_PG();
    ExpertiseDb expertise;
    expertise.tr->commit(); // the cases exist before the run's writes
    ActsDb acts;
    acts.refuseCase(102);
    CheckState state;
    registerError(state, fundAccepting, 101, "первая; ");
    registerError(state, fundAccepting, 102, "вторая; ");
    // A second finding for 101, placed after the refused one, shows where the loop stops.
    registerError(state, fundAccepting, 101, "третья; ");
    EXPECT_THROW(saveMekSanctions(state, fundAccepting, {*expertise.tr, acts.connection.get(), true}, call(10)),
                 db::DbError);

    // The acts database keeps the first entry's sanction, nothing of the refused one.
    const auto rows = acts.sanctions();
    // The first sanction outlives the exception, so entries are stored in the acts database one by
    // one and not as a single unit.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["idcase"].toInt(), 101);
    // The entries up to the refused one are marked, the rest are not.
    EXPECT_TRUE(state.checkErrors[0].processed);
    // The refused entry is marked although nothing was stored for it. As marked entries are
    // skipped, another call with the same state would not write it.
    EXPECT_TRUE(state.checkErrors[1].processed);
    EXPECT_FALSE(state.checkErrors[2].processed);
    // The run rolls back: the expertise database holds none of the call's changes.
    expertise.tr->rollback();
    EXPECT_EQ(expertise.count("select count(*) from mek_cases"), 0);
    EXPECT_TRUE(expertise.caseRow(101)["SUM_MEK"].isNull());
    EXPECT_TRUE(expertise.caseRow(101)["OCNCOSTMTL"].isNull());
}
