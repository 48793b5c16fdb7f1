// A removed registry takes the cost run's rows of its stays with it, and
// only those: the rows of a registry whose stays were loaded in between stay.

#include "FirebirdDb.h"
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
