/*
 * Calls the stored procedures SP_PROVERKI_ONCO and CHECK_MTLUSL on real rows and compares the
 * output with expected verdicts. OncoDb keeps one database and the number of the current case; its
 * helpers write records for that case, and verdicts() asks about stay 1 of it. A case must
 * therefore be begun with nextCase() before a helper is used, and tests and treatments need the id
 * that oncology() returns. The table of cases pairs a set-up with the outputs that should differ
 * from 0.
 */
#include "CheckFixture.h"
#include "common/OncologyProcedures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorin {
namespace {

using test::Params;

// Each case of a test is one of its own in one database: stay 1 of the case
// runs from 01.02.2021 to 04.02.2021, stay 2 follows it.
struct OncoDb : test::CheckDb {
    OncoDb() { addRegistry(1); }

    void nextCase()
    {
        // Counted up before use, so the first case is number 1. The tests that write id_ill 1 in
        // their SQL rely on that.
        ++id;
        addCase({.idIll = id, .stays = 2});
    }

    // Every input NULL but the ones given, as the loaders call them.
    static void fill(db::Statement& st, Params values)
    {
        st.clearParams();
        for (const auto& [name, value] : values)
            st.set(name, value);
    }

    // An oncology record of the stay, with the values given.
    int oncology(Params values, int stay = 1)
    {
        db::Statement st(*tr, common::kNewOncology, "test");
        fill(st, values);
        // The keys are set after fill(), which clears all parameters first; set earlier, they
        // would be lost.
        st.set("IN_ID_ILL", id).set("IN_NOM_MTL", stay).set("IN_REPN", 1);
        return static_cast<int>(st.one()["OUT_ID_ONCO"].toInt());
    }
    void diagnostic(int onco, Params values)
    {
        db::Statement st(*tr, common::kNewOncoDiagnostic, "test");
        fill(st, values);
        st.set("IN_ID_ONCO", onco).execute();
    }
    void treatment(int onco, Params values)
    {
        db::Statement st(*tr, common::kNewOncoUslug, "test");
        fill(st, values);
        st.set("IN_ID_ONCO", onco).one();
    }
    void referral(DateTime date)
    {
        db::Statement st(*tr,
                         "execute procedure NEW_ONCO_DIRECT(:IN_ID_ILL, :IN_NOM_MTL, :IN_USLUG_FROM, :IN_DATE_FROM, "
                         ":IN_NAPR_MO, :IN_DIR_TYPE, :IN_METHOD, :IN_USLUG_TO, :IN_DATE_DIR)",
                         "test");
        // The date is all that the referral cases vary. The inputs not listed stay NULL, the
        // service code among them, and these cases still expect an empty OUT_ERR_USLUG_TO.
        fill(st, {{"IN_ID_ILL", id}, {"IN_NOM_MTL", 1}, {"IN_DIR_TYPE", 1}, {"IN_DATE_DIR", date}});
        st.execute();
    }
    void council(DateTime date)
    {
        exec("execute procedure NEW_CONSILIUM(:id, 1, 1, :date)", {{"id", id}, {"date", date}});
    }

    db::Row verdicts()
    {
        // The diagnosis and the other literal arguments are the same for all cases, so a
        // difference in the verdicts comes from the stored rows.
        db::Statement st(*tr,
                         "execute procedure SP_PROVERKI_ONCO(:id_ill, :nom_mtl, :out_stac, 'C50.1', '', '', '', 1, 50, 1)",
                         "test");
        return st.set("id_ill", id).set("nom_mtl", 1).set("out_stac", day(10)).one();
    }

    int id = 0;
};

// The hour lets a case reach the edge of a day: at(4, 23) is still the last day of stay 1, at(5,
// 0) is the first moment after it.
DateTime at(int d, int hour) { return DateTime::fromDateTime(2021, 2, d, hour, 0, 0); }

// The set-up runs once the case exists and writes to it through the helpers. The keys of the
// expected map are column names as the row gives them, and a column without a key must be 0.
struct BodyCase {
    const char* name;
    std::function<void(OncoDb&)> setUp;
    std::map<std::string, int> expected; // the outputs not 0
};

// Limits are inclusive: an area of 6.0, a weight of 500.0 and a height of 260 pass, while 6.01,
// 500.1 and 261 each give 2. An area needs both weight and height beside it. For treatments,
// IN_ID_U_TYPE decides which details fit: type 1 takes no line, cycle or radiotherapy type, type 2
// takes a line and a cycle but no radiotherapy type, and types 3 and 4 take a radiotherapy type. A
// line of 0 with type 4 is not held against it.
const BodyCase kBodyCases[] = {
    {"a stay without oncology data", [](OncoDb&) {}, {}},
    {"body measures at their limits",
     [](OncoDb& d) { d.oncology({{"IN_BSA", 6.0}, {"IN_WEIGHT", 500.0}, {"IN_HEIGHT", 260}}); }, {}},
    {"body measures above their limits",
     [](OncoDb& d) { d.oncology({{"IN_BSA", 6.01}, {"IN_WEIGHT", 500.1}, {"IN_HEIGHT", 261}}); },
     {{"OUT_ERR_BSA", 2}, {"OUT_ERR_WEIGHT", 2}, {"OUT_ERR_HEIGHT", 2}}},
    {"an area without a weight", [](OncoDb& d) { d.oncology({{"IN_BSA", 1.8}, {"IN_HEIGHT", 170}}); },
     {{"OUT_ERR_BODY_PARAMS", 1}}},
    {"an area without a height", [](OncoDb& d) { d.oncology({{"IN_BSA", 1.8}, {"IN_WEIGHT", 70.0}}); },
     {{"OUT_ERR_BODY_PARAMS", 1}}},
    {"distant metastases marked 1", [](OncoDb& d) { d.oncology({{"IN_DIST_METAS", 1}}); }, {}},
    {"distant metastases marked 2", [](OncoDb& d) { d.oncology({{"IN_DIST_METAS", 2}}); },
     {{"OUT_ERR_DIST_METAS", 1}}},
    {"a histology test without its sign and result",
     [](OncoDb& d) { d.diagnostic(d.oncology({}), {{"IN_DIAG_TYPE", 1}, {"IN_ID_MARK", 3}, {"IN_ID_M_R", 4}}); },
     {{"OUT_ERR_G_SIGN", 1}, {"OUT_ERR_G_TEST", 1}}},
    {"a whole histology test and a marker test without its marker and result",
     [](OncoDb& d) {
         const int onco = d.oncology({});
         // Both tests hang on one record. The first is complete for type 1; the second carries the
         // same sign and result, which do not stand in for the marker and marker result that type
         // 2 needs.
         d.diagnostic(onco, {{"IN_DIAG_TYPE", 1}, {"IN_ID_G_S", 1}, {"IN_ID_G_T", 2}});
         d.diagnostic(onco, {{"IN_DIAG_TYPE", 2}, {"IN_ID_G_S", 1}, {"IN_ID_G_T", 2}});
     },
     {{"OUT_ERR_MARKER", 1}, {"OUT_ERR_M_RES", 1}}},
    {"referrals on the first and the last day of the stay",
     [](OncoDb& d) {
         // Days are compared without regard to the hour, so 23:00 on the last day is still inside
         // the stay.
         d.referral(at(1, 0));
         d.referral(at(4, 23));
     },
     {}},
    {"a referral the day before the stay", [](OncoDb& d) { d.referral(DateTime::fromDate(2021, 1, 31)); },
     {{"OUT_ERR_DIRECT_DATE", 2}}},
    {"a referral the day after the stay", [](OncoDb& d) { d.referral(at(5, 0)); }, {{"OUT_ERR_DIRECT_DATE", 2}}},
    {"a council on the last day of the stay", [](OncoDb& d) { d.council(at(4, 23)); }, {}},
    {"a council after the stay", [](OncoDb& d) { d.council(at(5, 0)); }, {{"OUT_ERR_DT_CONS", 2}}},
    {"drug therapy with its line and cycle, radiotherapy types with theirs",
     [](OncoDb& d) {
         const int onco = d.oncology({});
         d.treatment(onco, {{"IN_ID_U_TYPE", 2}, {"IN_ID_T_LINE", 1}, {"IN_ID_T_CYCLE", 1}});
         d.treatment(onco, {{"IN_ID_U_TYPE", 3}, {"IN_ID_R_TYPE", 1}});
         d.treatment(onco, {{"IN_ID_U_TYPE", 4}, {"IN_ID_R_TYPE", 2}, {"IN_ID_T_LINE", 0}});
     },
     {}},
    {"surgery with a line, a cycle and a radiotherapy type",
     [](OncoDb& d) {
         d.treatment(d.oncology({}), {{"IN_ID_U_TYPE", 1}, {"IN_ID_T_LINE", 1}, {"IN_ID_T_CYCLE", 2}, {"IN_ID_R_TYPE", 1}});
     },
     {{"OUT_ERR_ID_T_LINE", 2}, {"OUT_ERR_ID_T_CYCLE", 2}, {"OUT_ERR_R_TYPE", 2}}},
    {"drug therapy with a radiotherapy type",
     [](OncoDb& d) { d.treatment(d.oncology({}), {{"IN_ID_U_TYPE", 2}, {"IN_ID_R_TYPE", 1}}); },
     {{"OUT_ERR_R_TYPE", 2}}},
    {"another stay's data",
     [](OncoDb& d) {
         // The record belongs to stay 2. On stay 1 the area of 7.0 would give OUT_ERR_BSA 2, so a
         // procedure that looked only at the case would fail here.
         const int onco = d.oncology({{"IN_BSA", 7.0}, {"IN_DIST_METAS", 5}}, 2);
         d.treatment(onco, {{"IN_ID_U_TYPE", 1}, {"IN_ID_T_LINE", 1}});
     },
     {}},
};

TEST(OncologyProcedure, GivesItsVerdictsAndNothingElse)
{
    OncoDb d;
    for (const auto& c : kBodyCases) {
        SCOPED_TRACE(c.name);
        d.nextCase();
        c.setUp(d);
        const db::Row out = d.verdicts();
        // An output added to the procedure fails here until the count is raised and its expected
        // values are considered. Being an ASSERT, it ends the test, and the remaining cases do not
        // run.
        ASSERT_EQ(out.size(), 38u);
        for (const auto& column : out.columns()) {
            // The one output that holds text. NULL would read as "?" and fail, so the procedure
            // has to give an empty string when there is nothing to report.
            if (column == "OUT_ERR_USLUG_TO") {
                EXPECT_EQ(out[column].textOr("?"), "") << column;
                continue;
            }
            const auto it = c.expected.find(column);
            EXPECT_EQ(out[column].toInt(), it == c.expected.end() ? 0 : it->second) << column;
        }
    }
}

TEST(OncologyProcedure, OverlayValuesWin)
{
    OncoDb d;
    d.nextCase();
    d.oncology({{"IN_BSA", 7.0}});
    // The stored area of 7.0 would give 2, and the overlay's 0 replaces it, so a 0 there counts as
    // a value. Columns left out of the insert are NULL and replace nothing.
    d.exec("insert into proverki_onco_overlay (id_ill, nom_mtl, out_err_bsa, out_err_stage, out_err_uslug_to) "
           "values (1, 1, 0, 1, 'A01.02.003')");
    const db::Row out = d.verdicts();
    EXPECT_EQ(out["OUT_ERR_BSA"].toInt(), 0);
    EXPECT_EQ(out["OUT_ERR_STAGE"].toInt(), 1);
    EXPECT_EQ(out["OUT_ERR_USLUG_TO"].toText(), "A01.02.003");
    EXPECT_EQ(out["OUT_ERR_TUMOR"].toInt(), 0);
}

// The verdicts on a stay read its own tests and treatments, not those of
// every oncology record of the database, whatever the statistics of a new
// database make of the join.
TEST(OncologyProcedure, ReadsTheTestsAndTreatmentsOfItsStayAlone)
{
    OncoDb d;
    // Enough rows to tell the two ways of reading apart: a scan of either table reads about 1500
    // records, while the stay asked about has one in each.
    for (int i = 0; i < 1500; ++i) {
        d.nextCase();
        const int onco = d.oncology({});
        d.diagnostic(onco, {{"IN_DIAG_TYPE", 1}, {"IN_ID_G_S", 1}, {"IN_ID_G_T", 1}});
        d.treatment(onco, {{"IN_ID_U_TYPE", 2}});
    }
    // Taken after the loading, so that the difference covers the call of the procedure and not the
    // inserts.
    const auto before = test::recordReads(*d.connection);
    d.verdicts();
    auto after = test::recordReads(*d.connection);
    // The allowance of 8 leaves room for a few extra reads around the single matching record, and
    // is still far below a scan.
    for (const char* table : {"ONCO_DIAGNOSTIC", "ONCO_USLUG"})
        EXPECT_LE(after[table] - before.at(table), 8) << table;
}

TEST(ServiceProcedure, GivesTheOverlayThenTheFaultyServicesFirst)
{
    OncoDb d;
    d.nextCase();
    // A01 has the lowest id but a proper number, B02 and C03 lack theirs, and D04 is faulty on
    // stay 2, so it must not appear when stay 1 is asked about.
    d.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (1, 1, 1, 1, 'A01', 1)");
    d.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (2, 1, 1, 1, 'B02', 0)");
    d.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (3, 1, 1, 1, 'C03', null)");
    d.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (4, 1, 1, 2, 'D04', null)");
    d.exec("insert into check_mtlusl_overlay (id_ill, nom_mtl, uslug, kolvo, err) values (1, 1, 'Z99', 5, 1)");
    std::vector<std::string> got;
    for (const auto& r : d.rows("select * from check_mtlusl(:p_id_ill,:p_nom_mtl)", {{"p_id_ill", 1}, {"p_nom_mtl", 1}}))
        got.push_back(r["USLUG"].toText() + "/" + r["KOLVO"].textOr("-") + "/" + r["ERR"].toText());
    // The overlay row keeps its own error 1. Then come the services without a number, 0 or NULL,
    // with error 2, and the good one with error 0 is last despite its id.
    EXPECT_EQ(got, (std::vector<std::string>{"Z99/5/1", "B02/0/2", "C03/-/2", "A01/1/0"}));
}

} // namespace
} // namespace quorin
