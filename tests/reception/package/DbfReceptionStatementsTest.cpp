// A DBF package received into a database that holds a year of the hospital's
// other registries: the run reads its own registry's rows, and no statement
// of it reads a whole table of cases, stays or operations, whatever the index
// statistics say; its registry comes out as it does in an empty database.
#include "OtherRegistries.h"
#include "PackageFixture.h"

using namespace quorin;
using namespace quorin::test;

namespace {

struct Outcome {
    std::vector<std::string> registry; // the run's stays and operations afterwards
    std::map<std::string, std::int64_t> reads;
    std::vector<PreparedPlan> plans;
};

// Two cases, one of two stays with an operation in each; the checks run.
Outcome receiveAmong(bool withOthers, bool statistics)
{
    PackageFixture f;
    auto& cases = f.package["stacion.dbf"].rows;
    cases = {localCase(1, march(20)), localCase(2, march(20))};
    cases[0]["IN_STAC"] = "01.03.2021";
    f.package["mtl.dbf"].rows = {wardStay(1, 1, march(1), march(10)), wardStay(1, 2, march(10), march(20)),
                                 wardStay(2, 1, march(10), march(20))};
    for (const char* date : {"05.03.2021", "15.03.2021"})
        f.package["operat.dbf"].rows.push_back({{"ID", "1"}, {"OPERATION", "5"}, {"DATA_OPER", date}});
    if (withOthers) {
        db::Transaction tr(*f.dm.ibdb());
        addOtherRegistries(tr, yearBeforeMarch2021(7));
        if (statistics)
            recomputeIndexStatistics(tr);
        tr.commit();
    }
    Outcome o;
    o.reads = readsDuring(*f.dm.ibdb(), [&] { f.receive(); });
    // (In a database of a few rows a table of one page is read whole.)
    if (withOthers)
        for (const auto& statement : wholeTableReads(*f.dm.ibdb(), kRegistryTables))
            ADD_FAILURE() << statement;
    o.plans = preparedPlans(*f.dm.ibdb());
    for (const auto& row : f.rows("select m.id_ill, m.nom_mtl, m.prvs, m.ishod, m.profil_bed from mtl m "
                                  "join stacion s on s.id_ill = m.id_ill where s.repn < 1000 order by 1, 2"))
        o.registry.push_back(row["NOM_MTL"].textOr("-") + " " + row["PRVS"].textOr("-") + " " +
                             row["ISHOD"].textOr("-") + " " + row["PROFIL_BED"].textOr("-"));
    for (const auto& row : f.rows("select o.nom_mtl, o.date_oper from operat o where o.repn < 1000 order by 2"))
        o.registry.push_back("operation " + row["NOM_MTL"].textOr("-"));
    return o;
}

} // namespace

TEST(DbfReceptionStatements, ReadTheRunsRegistryAloneAmongAYearOfOthers)
{
    const Outcome alone = receiveAmong(false, false);
    ASSERT_EQ(alone.registry.size(), 5u);
    std::vector<PreparedPlan> plansOfANewDatabase;
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        const Outcome among = receiveAmong(true, statistics);
        EXPECT_EQ(among.registry, alone.registry);
        for (const auto& statement : turnedToFullScans(plansOfANewDatabase, among.plans))
            ADD_FAILURE() << statement;
        plansOfANewDatabase = among.plans;
        // A year of 60 cases a month: 720 of each.
        for (const char* table : {"MTL", "STACION", "OPERAT"})
            EXPECT_LT(among.reads.count(table) ? among.reads.at(table) : 0, 240) << table;
    }
}
