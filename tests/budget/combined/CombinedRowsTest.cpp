// The rows an insurer's or the out-of-territory part adds to the registry
// folder's package.
#include "CombinedFixture.h"
#include "budget/CombinedRows.h"
#include "platform/dbf/Table.h"

using namespace quorin;
using namespace quorin::test;

namespace {

using Ids = std::vector<std::string>;

// The tests build two packages in memory, one for the registry folder and one for a subfolder's
// part, write both to disk, run an append and re-read the registry folder's tables. Rows of the
// different tables belong together by ID, so the first two tests compare the lists of IDs table by
// table. A change to base or part counts only if it is made before that package is written, and
// partRows has to follow the addCase calls, because its extra stays must land in front of the rows
// already there.
struct CombinedRows : CombinedFixture {
    DbfPackage base = dbfPackage();
    DbfPackage part = dbfPackage();

    CombinedRows()
    {
        // The base case gets a parent but no operation, so any ID found later in operat came from
        // the part.
        addCase(base, 1, "2778", "1137");
        base["parents.dbf"].rows.push_back({{"ID", "1"}, {"FAMILY", "Иванова"}});
    }

    // The part's operations and parents of every case, ward stays in a
    // shuffled order.
    void partRows(const std::vector<int>& ids)
    {
        for (int id : ids) {
            part["operat.dbf"].rows.push_back({{"ID", std::to_string(id)}, {"OPERATION", "100"}});
            part["parents.dbf"].rows.push_back({{"ID", std::to_string(id)}, {"FAMILY", "Мать " + std::to_string(id)}});
        }
        // Both stays go to the front, so the one inserted last stands first: for {10, 11, 12, 13}
        // the table begins with 13/2, 13/3. They go to the last id, so ids must not be empty.
        part["mtl.dbf"].rows.insert(part["mtl.dbf"].rows.begin(), wardStay(ids.back(), 3, march(18), march(20)));
        part["mtl.dbf"].rows.insert(part["mtl.dbf"].rows.begin(), wardStay(ids.back(), 2, march(15), march(18)));
    }
};

} // namespace

TEST_F(CombinedRows, OnlyTheInsurersHomeCasesJoinWithTheirRowsInCaseAndStayOrder)
{
    // 13 has stays 2 and 3 written before its stay 1.
    addCase(part, 10, "2779", "1137");
    // Left out for its insurer, 2778 instead of 2779; case 12 has the right insurer but the
    // territory 4500.
    addCase(part, 11, "2778", "1137");
    addCase(part, 12, "2779", "4500");
    addCase(part, 13, "2779", "1137");
    partRows({10, 11, 12, 13});
    part["mtlusl.dbf"].rows.push_back({{"ID", "13"}, {"NOM_MTL", "1"}, {"USLUG", "A01"}});
    base.write(folder());
    part.write(sub("2779"));

    auto run = combinedRun();
    budget::appendInsurerRows(run, sub("2779"), "2779", true);

    EXPECT_EQ(tableIds(folder(), "stacion"), (Ids{"1", "10", "13"}));
    EXPECT_EQ(tableIds(folder(), "mtl", "NOM_MTL"), (Ids{"1/1", "10/1", "13/1", "13/2", "13/3"}));
    EXPECT_EQ(tableIds(folder(), "operat"), (Ids{"10", "13"}));
    EXPECT_EQ(tableIds(folder(), "parents"), (Ids{"1", "10", "13"}));
    // The registry folder has no services table: none is made.
    EXPECT_FALSE(budget::CombinedRun::holds(folder(), "mtlusl.dbf"));
    // Records count from 0, so record 2 is the third row: case 13, behind 1 and 10.
    const auto parents = dbf::Table::openInFolder(folder(), "parents");
    EXPECT_EQ(parents.record(2).text("FAMILY"), "Мать 13");
    const auto cases = dbf::Table::openInFolder(folder(), "stacion");
    EXPECT_EQ(cases.record(2).text("FAMILY"), "Иванов");
    EXPECT_EQ(cases.record(2).date("OUT_STAC"), march(20));
}

TEST_F(CombinedRows, OutOfTerritoryCasesAreThoseOfAnotherTerritory)
{
    // Case 20 has the home territory 1137 and case 22 none at all: an empty territory does not
    // count as another one.
    addCase(part, 20, "2778", "1137");
    addCase(part, 21, "9999", "4500");
    addCase(part, 22, "9999", "");
    partRows({20, 21, 22});
    base.write(folder());
    part.write(sub("Иногородние"));

    auto run = combinedRun();
    budget::appendOutOfTerritoryRows(run, sub("Иногородние"));

    EXPECT_EQ(tableIds(folder(), "stacion"), (Ids{"1", "21"}));
    // The two extra stays belong to 22, the last id given to partRows, and stay out together with
    // their case.
    EXPECT_EQ(tableIds(folder(), "mtl"), (Ids{"1", "21"}));
    EXPECT_EQ(tableIds(folder(), "operat"), (Ids{"21"}));
    EXPECT_EQ(tableIds(folder(), "parents"), (Ids{"1", "21"}));
}

TEST_F(CombinedRows, ValuesFollowTheirFieldNamesWhenTheTablesDiffer)
{
    // The registry folder's cases carry NAPR_DATE, the part's a VOV column
    // early in the record that the registry folder lacks.
    base["stacion.dbf"].addField({"NAPR_DATE", dbf::FieldType::Date, 8, 0});
    base["stacion.dbf"].rows[0]["NAPR_DATE"] = "01.03.2021";
    auto& fields = part["stacion.dbf"].fields;
    // As the fourth field, VOV shifts each later field of the part by one, so a copy by position
    // would put values into the wrong columns.
    fields.insert(fields.begin() + 3, {"VOV", dbf::FieldType::Numeric, 1, 0});
    addCase(part, 10, "2779", "1137");
    part["stacion.dbf"].rows[0]["VOV"] = "1";
    part["stacion.dbf"].rows[0]["FAMILY"] = "Петров";
    base.write(folder());
    part.write(sub("2779"));

    auto run = combinedRun();
    budget::appendInsurerRows(run, sub("2779"), "2779", true);

    const auto cases = dbf::Table::openInFolder(folder(), "stacion");
    ASSERT_EQ(cases.recordCount(), 2u);
    const auto added = cases.record(1);
    EXPECT_EQ(added.text("FAMILY"), "Петров");
    EXPECT_EQ(added.text("NAME"), "Иван");
    EXPECT_EQ(added.text("POLIS"), "2779");
    EXPECT_EQ(added.integer("ID"), 10);
    EXPECT_TRUE(added.isEmpty("NAPR_DATE"));
    EXPECT_EQ(cases.record(0).text("NAPR_DATE"), "01.03.2021");
}

TEST_F(CombinedRows, AFailureAmongTheWardStaysStopsWithItsMessage)
{
    addCase(part, 10, "2779", "1137");
    base.write(folder());
    part.write(sub("2779"));
    // The part's own ward stays are intact; the receiving table is the one that is gone, yet the
    // expected message names the part's.
    std::filesystem::remove(folder() / "mtl.dbf");

    auto run = combinedRun();
    ui.expectMessage("Ошибка при объединении отчёта: 2779/MTL.dbf");
    EXPECT_THROW(budget::appendInsurerRows(run, sub("2779"), "2779", true), budget::CombinedStop);
    EXPECT_EQ(ui.journal().back(), "message: Ошибка объединения | Ошибка при объединении отчёта: 2779/MTL.dbf");
    // Unguarded, the error is the table's own.
    EXPECT_THROW(budget::appendInsurerRows(run, sub("2779"), "2989", false), dbf::DbfError);
}
