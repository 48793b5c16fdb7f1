/*
 * Runs the hospital list query against a Firebird file created anew for each database test, and
 * checks the upload marks, columns and lookups built from its rows. The fixture fills the tables
 * through one transaction of its own, while openHospitalList is handed the connection, so both
 * database tests commit before they read the list. Rows are then picked by position, which relies
 * on the hospitals coming back in the order of their ids. The last test needs no database and
 * checks how the list's month is made from the year field's text.
 */
#include "shell/HospitalListQuery.h"

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorin;
using namespace quorin::shell;

namespace {

// Registries of March 2024 (and a few that must not count) for five hospitals.
class HospitalListDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::createExpertiseDb(dir / "expertise.fdb");
        connection = db::firebirdConnection({(dir / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        // The folder is stored with a blank on each side, so that a plain GB1 read back later
        // proves the trimming.
        for (int id : {1, 2, 3, 4, 5})
            db::Statement(*tr, "insert into lpu (id, name, dir) values (:id, :name, :dir)", "ЛПУ")
                .set("id", id).set("name", "ГБ" + std::to_string(id)).set("dir", " GB" + std::to_string(id) + " ")
                .execute();
        // Only hospital 2 has a code; the others must still be listed, as the count of five rows
        // shows.
        db::Statement(*tr, "insert into lpu_mcod (lpu_id, mcod) values (2, '270002')", "код").execute();
    }

    // One registry: half 0 local, 1 out-of-territory; uploaded may be NULL.
    void registry(int lpu, int half, std::optional<int> uploaded, int see1 = 1, int see2 = 1,
                  DateTime dateBeg = march)
    {
        // The defaults make a registry that counts: seen by both experts and dated March. A case
        // that must not count changes just one of these. An empty uploaded is stored as NULL, not
        // 0, and repn grows before use, so the numbers start at 1 and never repeat within a test.
        db::Statement(*tr,
                      "insert into reports (repn, lpu, inogor, see1, see2, uploaded, date_beg) "
                      "values (:repn, :lpu, :inogor, :see1, :see2, :uploaded, :date_beg)",
                      "реестр")
            .set("repn", ++repn).set("lpu", lpu).set("inogor", std::to_string(half)).set("see1", see1)
            .set("see2", see2).set("uploaded", uploaded).set("date_beg", dateBeg)
            .execute();
    }

    // Static because registry() uses it as a default argument, which a non-static member cannot
    // be.
    static inline const DateTime march = DateTime::fromDate(2024, 3, 1);
    // Members are destroyed in reverse order, so the transaction goes before its connection, and
    // the connection before the folder holding the database file.
    test::TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
    int repn = 0;
};

} // namespace

TEST_F(HospitalListDb, UploadMarksOfTheFundAndOfAHospital)
{
    // 1: three accepted local registries, two uploaded; one out-of-territory, uploaded.
    registry(1, 0, 1);
    registry(1, 0, 1);
    registry(1, 0, 0);
    registry(1, 1, 1);
    // 2: all three local uploaded; two out-of-territory, one uploaded (the other NULL).
    registry(2, 0, 1);
    registry(2, 0, 1);
    registry(2, 0, 1);
    registry(2, 1, 1);
    registry(2, 1, std::nullopt);
    // 3: local registries none uploaded (0 and NULL).
    registry(3, 0, 0);
    registry(3, 0, std::nullopt);
    // 4: nothing accepted for the month: not seen by the second expert, not
    // seen by the first, uploaded but of another month.
    registry(4, 0, 1, 1, 0);
    registry(4, 0, 1, 0, 1);
    registry(4, 1, 1, 1, 1, DateTime::fromDate(2024, 2, 1));
    // 5: no registries at all.

    struct Expected { const char* mest; const char* inog; };
    // Hospital 1 has 2 of 3 local registries uploaded, hence V+, and 1 of 1 out-of-territory,
    // hence V. Hospital 2 has 3 of 3 and 1 of 2, so its marks are the other way round.
    const std::map<std::int64_t, Expected> fund = {
        {1, {"V+", "V"}}, {2, {"V", "V+"}}, {3, {"+", ""}}, {4, {"", ""}}, {5, {"", ""}},
    };
    // Without the commit the rows would be invisible to a reading transaction other than tr.
    tr->commit();
    struct Case { int whoDetail; bool hospitalRole; };
    for (const Case c : {Case{2, false}, Case{2778, false}, Case{1, true}}) {
        SCOPED_TRACE(c.whoDetail);
        const auto rows = openHospitalList(*connection, march, common::Role{c.whoDetail});
        ASSERT_EQ(rows.size(), 5u);
        for (const auto& row : rows) {
            const auto id = row["ID"].toInt();
            SCOPED_TRACE(id);
            // The hospital role gets the same five rows, but with both marks empty.
            const Expected want = c.hospitalRole ? Expected{"", ""} : fund.at(id);
            EXPECT_EQ(row["flag_mest"].toText(), want.mest);
            EXPECT_EQ(row["flag_inog"].toText(), want.inog);
        }
    }

    // The rows keep the query's columns: the hospital's own, its registry
    // code and the counts; the folder of a type is read trimmed.
    const auto rows = openHospitalList(*connection, march, common::Role::Fund);
    EXPECT_EQ(rows[1]["NAME"].toText(), "ГБ2");
    EXPECT_EQ(rows[1]["r_cnt_inog"].toInt(), 2);
    EXPECT_EQ(rows[1]["upl_cnt_inog"].toInt(), 1);
    // Hospital 5 has no registries, and its count is NULL rather than 0, so readers of the column
    // must handle both.
    EXPECT_TRUE(rows[4]["r_cnt_mest"].isNull());
    EXPECT_EQ(hospitalFolder(rows[0], common::StacType::RoundTheClock), "GB1");
    // SetUp filled only the round-the-clock folder; a type without one gives an empty text, while
    // a value that is no type throws.
    EXPECT_EQ(hospitalFolder(rows[0], common::StacType::DayPolyclinic), "");
    EXPECT_THROW(hospitalFolder(rows[0], common::StacType{0}), std::invalid_argument);
    EXPECT_EQ(findHospitalRow(rows, 3), 2);
    EXPECT_EQ(findHospitalRow(rows, 42), -1);
    const auto marking = markingRows(rows);
    ASSERT_EQ(marking.size(), 5u);
    EXPECT_EQ(marking[0].id, 1);
    EXPECT_EQ(marking[0].flagMest, "V+");
    EXPECT_EQ(marking[1].flagInog, "V+");
}

TEST_F(HospitalListDb, WhatAnotherWorkstationCommitsShowsWhenTheListIsOpenedAgain)
{
    tr->commit();
    // This first opening matters: a list that kept its snapshot from here would miss the hospital
    // added below.
    EXPECT_EQ(openHospitalList(*connection, march, common::Role::Fund).size(), 5u);

    auto other = db::firebirdConnection({(dir / "expertise.fdb").string(), "SYSDBA", "", 1});
    other->connect();
    db::Transaction otherTr(*other);
    db::Statement(otherTr, "insert into lpu (id, name) values (6, 'ЦРБ')", "ЛПУ").execute();
    otherTr.commit();

    const auto rows = openHospitalList(*connection, march, common::Role::Fund);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5]["NAME"].toText(), "ЦРБ");
}

TEST(HospitalListQuery, TheMonthComesFromTheYearFieldsText)
{
    EXPECT_EQ(hospitalListDbeg(3, "2024"), DateTime::fromDate(2024, 3, 1));
    EXPECT_EQ(hospitalListDbeg(12, " 2023 "), DateTime::fromDate(2023, 12, 1));
    EXPECT_THROW(hospitalListDbeg(3, "20x4"), std::invalid_argument);
    EXPECT_THROW(hospitalListDbeg(3, ""), std::invalid_argument);
}
