// A removed registry takes the cost run's rows of its stays with it, and
// only those: the rows of a registry whose stays were loaded in between stay;
// and its rows of the tables of a case, found without reading those tables
// whole.

#include "FirebirdDb.h"
#include "OtherRegistries.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "common/RegistryRemoval.h"
#include "platform/db/Firebird.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Stays of one registry, each with a calculation and a coefficient row.
void addStays(db::Transaction& t, int repn, std::initializer_list<int> stayIds)
{
    test::execSql(t, "insert into reports (repn, inogor) values (:repn, '0')", {{"repn", repn}});
    test::execSql(t, "insert into stacion (id_ill, repn) values (:repn, :repn)", {{"repn", repn}});
    for (const int id : stayIds) {
        test::execSql(t, "insert into mtl (id, id_ill, repn, nom_mtl) values (:id, :repn, :repn, 1)",
                      {{"id", id}, {"repn", repn}});
        test::execSql(t, "insert into mtl_calc_history (id_mtl, ksg_id, base_cost) values (:id, 'st1', 1)",
                      {{"id", id}});
        test::execSql(t, "insert into mtl_kslp (mtl_id, koef_id, koef_value) values (:id, 0, 1.1)", {{"id", id}});
    }
}

std::vector<std::int64_t> column(db::Transaction& t, const std::string& sql)
{
    std::vector<std::int64_t> values;
    for (const auto& row : test::querySql(t, sql))
        values.push_back(row.at(0).toInt());
    return values;
}

} // namespace

TEST(RegistryRemoval, TheCostRunsRowsOfTheStaysGoWithTheRegistryThroughTheStaysIndex)
{
    test::TempDir dir;
    test::createExpertiseDb(dir / "e.fdb");
    auto connection = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
    connection->connect();
    {
        db::Transaction t(*connection);
        addStays(t, 1, {10, 12});
        addStays(t, 2, {11}); // loaded between the stays of registry 1
        for (int id = 1000; id < 1500; ++id) // the calculations of earlier registries
            test::execSql(t, "insert into mtl_calc_history (id_mtl, ksg_id) values (:id, 'st1')", {{"id", id}});
        t.commit();
    }
    const auto before = test::recordReads(*connection);
    {
        db::Transaction t(*connection);
        common::deleteRegistryRows(t, 1);
        t.commit();
    }
    auto reads = test::recordReads(*connection);
    // The three stays of the span, not the whole table.
    EXPECT_LE(reads["MTL_CALC_HISTORY"] - before.at("MTL_CALC_HISTORY"), 5);

    db::Transaction t(*connection);
    EXPECT_EQ(column(t, "select id_mtl from mtl_calc_history where id_mtl < 1000 order by 1"),
              (std::vector<std::int64_t>{11}));
    EXPECT_EQ(column(t, "select mtl_id from mtl_kslp order by 1"), (std::vector<std::int64_t>{11}));
    EXPECT_EQ(column(t, "select count(*) from mtl_calc_history"), (std::vector<std::int64_t>{501}));
    EXPECT_EQ(column(t, "select id from mtl order by 1"), (std::vector<std::int64_t>{11}));
}

TEST(RegistryRemoval, TheRowsOfItsCasesGoWithoutReadingTheirTablesWhole)
{
    test::TempDir dir;
    test::createExpertiseDb(dir / "e.fdb");
    auto connection = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
    connection->connect();
    // Every case and stay of the database, the removed registry's and a
    // year of others, with a row in each table of a case.
    const auto addCaseRows = [](db::Transaction& t) {
        test::execSql(t, "insert into mek_cases (id_ill, error_type) select id_ill, 1 from stacion");
        test::execSql(t, "insert into consilium (id_ill, nom_mtl) select id_ill, 1 from stacion");
        test::execSql(t, "insert into onco_direction (id_ill, nom_mtl) select id_ill, 1 from stacion");
        test::execSql(t, "insert into diags (mtl_id, diag, status) select id, 'I10', 23 from mtl");
        test::execSql(t, "insert into lekar (mtl_id) select id from mtl");
        test::execSql(t, "insert into oncology (id_onco, id_ill, nom_mtl, repn) select id_ill, id_ill, 1, repn "
                         "from stacion");
        test::execSql(t, "insert into onco_uslug (id_onc_usl, id_onco, id_u_type) select id_onco, id_onco, 1 "
                         "from oncology");
        test::execSql(t, "insert into onco_medicals (id_onc_usl, code_schem) select id_onc_usl, 'sh1' from onco_uslug");
        test::execSql(t, "insert into onco_diagnostic (id_onco) select id_onco from oncology");
        test::execSql(t, "insert into onco_decline (id_onco) select id_onco from oncology");
    };
    test::OtherRegistries others;
    others.registries = 1;
    others.casesEach = 10;
    {
        db::Transaction t(*connection);
        test::execSql(t, "insert into lpu (id, name) values (5, 'ГБ5')");
        test::addOtherRegistries(t, others); // the removed one, 1000
        others.firstRepn = 2000;
        others.firstIdIll = 200000;
        others.registries = 12;
        others.casesEach = 30;
        test::addOtherRegistries(t, others);
        addCaseRows(t);
        t.commit();
    }
    const char* const tables[] = {"MEK_CASES", "CONSILIUM", "ONCO_DIRECTION", "DIAGS",           "LEKAR",
                                  "ONCOLOGY",  "ONCO_USLUG", "ONCO_MEDICALS",  "ONCO_DIAGNOSTIC", "ONCO_DECLINE",
                                  "MTL",       "STACION",    "OPERAT"};
    const auto reads = test::readsDuring(*connection, [&] {
        db::Transaction t(*connection);
        common::deleteRegistryRows(t, 1000);
        t.commit();
    });
    db::Transaction t(*connection);
    for (const char* table : tables) {
        // A few reads of each of the registry's ten rows, not a read of the others' 360.
        EXPECT_LT(reads.count(table) ? reads.at(table) : 0, others.stays()) << table;
        // The removed registry's one row of each of its cases or stays gone, the others' left.
        EXPECT_EQ(column(t, std::string("select count(*) from ") + table),
                  (std::vector<std::int64_t>{others.stays()}))
            << table;
    }
}
