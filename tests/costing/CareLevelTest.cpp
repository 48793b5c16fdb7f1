/*
 * Checks how getCareLevel finds a stay's level of care, which comes from the month's plan, from
 * the code in KOD_MES, or from a yearly plan translated through ur_koef. The fixture fills the
 * plan tables, and the tests pass hand-made rows to a driver, so no stay is stored. The level is
 * returned and also left in the shared state; a stay without one gets "ERR" and a note in the
 * state's list of zero-cost cases. Read counts of the tables show that a repeated question is
 * answered from memory.
 */
#include "CostingFixture.h"

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;

namespace {

// Plans of 2019 by month and of 2020 by year, and the translation of plan
// levels from 2020 on: level 2 for hospitals 5 and 17, level 3 for all.
class CareLevel : public CostingDb {
protected:
    // The plans of 2019 carry no amounts themselves, as these come from plan2month; those of 2020
    // have theirs in planindex. Plan 6 has both pg_gy and pg_ky set, and hospital 12 then expects
    // "3": the pg_ky amount decides, since plan level 2 has no translation for that hospital.
    CareLevel()
    {
        const struct { int id, lpu, oplat, ts, profile, year; double ry, gy, ky; } plans[] = {
            {1, 5, 1, 2, 30, 2019, 0, 0, 0},
            {2, 5, 6, 1, 31, 2019, 0, 0, 0},
            {3, 5, 1, 1, 40, 2020, 0, 100, 0},
            {4, 7, 1, 1, 40, 2020, 0, 100, 0},
            {5, 17, 1, 1, 40, 2020, 0, 100, 0},
            {6, 12, 1, 1, 40, 2020, 0, 100, 5},
            {7, 12, 1, 1, 41, 2020, 0, 0, 0},
        };
        for (const auto& p : plans)
            exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_ry, pg_gy, pg_ky) "
                 "values (:id, :lpu, :oplat, :ts, :profile, :year, :ry, :gy, :ky)",
                 {{"id", p.id}, {"lpu", p.lpu}, {"oplat", p.oplat}, {"ts", p.ts}, {"profile", p.profile},
                  {"year", p.year}, {"ry", p.ry}, {"gy", p.gy}, {"ky", p.ky}});
        // Only month 12 has amounts, so the same stay finds a level when discharged in December
        // and "ERR" in November.
        exec("insert into plan2month (plan_idx, n_month, ry_m, gy_m, ky_m) values (1, 12, 0, 10, 0)");
        exec("insert into plan2month (plan_idx, n_month, ry_m, gy_m, ky_m) values (2, 12, 5, 0, 0)");
        // The list "5;17;" must be matched by whole numbers: hospital 7 is not in it, though "7;"
        // is part of its text. The third row covers every hospital but ends with 2019; if its
        // dates were ignored, hospital 7 would get "9" in 2020.
        const struct { int plan; const char* level; DateTime begin; std::optional<DateTime> end; const char* lpus; } levels[] = {
            {2, "2", date(1, 1, 2020), std::nullopt, "5;17;"},
            {3, "3", date(1, 1, 2020), std::nullopt, nullptr},
            {2, "9", date(1, 1, 2019), date(31, 12, 2019), nullptr},
        };
        // A missing list is stored as SQL null, which makes the row hold for every hospital.
        for (const auto& l : levels)
            exec("insert into ur_koef (level_plan, level_result, date_beg, date_end, lpu_list, koef) "
                 "values (:plan, :level, :begin, :end, :lpus, 1.1)",
                 {{"plan", l.plan}, {"level", l.level}, {"begin", l.begin}, {"end", l.end},
                  {"lpus", l.lpus ? db::Value(l.lpus) : db::Value()}});
    }
};

TEST_F(CareLevel, ByPeriodKindOfCareAndHospital)
{
    // Codes of 11 characters or fewer take the short rule here: "30000000001" gives 3 - 1 = 2,
    // which becomes 1, and " 5000 " is trimmed and gives 5 - 1 = 4. Twelve characters take the
    // full rule: a last digit 3 gives 4, and 1 gives 2, which becomes 1. Hospital 7 gets 5 by both
    // rules, where the digits alone would give 4.
    const struct {
        const char* what;
        const char* year;
        PaymentKind payKind;
        DateTime outStac;
        int lpu;
        int tipStac;
        int profilBed;
        const char* kodMes;
        const char* level;
    } cases[] = {
        {"day care by the month's plan", "2019", PaymentKind::Oms, date(31, 12, 2019), 5, 2, 30, "", "3"},
        {"day care, no plan for the month", "2019", PaymentKind::Oms, date(15, 11, 2019), 5, 2, 30, "", "ERR"},
        {"high-tech care by the month's plan", "2019", PaymentKind::Vmp, date(31, 12, 2019), 5, 1, 31, "", "1"},
        {"short code: first digit less one, 2 becomes 1", "2019", PaymentKind::Oms, date(31, 12, 2019), 5, 1, 0,
         "30000000001", "1"},
        {"short code", "2019", PaymentKind::Oms, date(31, 12, 2019), 5, 1, 0, " 5000 ", "4"},
        {"short code, federal hospital", "2019", PaymentKind::Oms, date(31, 12, 2019), 7, 1, 0, "5000", "5"},
        {"full code: twelfth digit plus one", "2019", PaymentKind::Oms, date(31, 12, 2019), 5, 1, 0, "000000000003",
         "4"},
        {"full code, federal hospital", "2019", PaymentKind::Oms, date(31, 12, 2019), 7, 1, 0, "000000000003", "5"},
        {"full code, 2 becomes 1", "2019", PaymentKind::Oms, date(31, 12, 2019), 5, 1, 0, "000000000001", "1"},
        {"plan and translation", "2020", PaymentKind::Oms, date(1, 1, 2020), 5, 1, 40, "", "2"},
        {"a list that names the hospital", "2020", PaymentKind::Oms, date(1, 1, 2020), 17, 1, 40, "", "2"},
        {"a list naming a number that contains it", "2020", PaymentKind::Oms, date(1, 1, 2020), 7, 1, 40, "", "ERR"},
        {"a translation for every hospital", "2020", PaymentKind::Oms, date(1, 1, 2020), 12, 1, 40, "", "3"},
        {"no translation", "2020", PaymentKind::Oms, date(1, 1, 2020), 12, 1, 41, "", "ERR"},
        {"no plan", "2020", PaymentKind::Oms, date(1, 1, 2020), 12, 1, 99, "", "ERR"},
    };
    for (const auto& c : cases) {
        // The state outlives the drivers, so notes of an earlier "ERR" case would spoil the count
        // of this one.
        state.zeroCostCases.clear();
        auto d = driver({.payKind = c.payKind, .curLpuId = c.lpu, .yearText = c.year});
        const db::Row row = makeRow({{"ID", 71}, {"ID_ILL", 7}, {"OUT_STAC", c.outStac}, {"lpu", c.lpu},
                                     {"tip_stac", c.tipStac}, {"Profil_bed", c.profilBed}, {"KOD_MES", c.kodMes}});
        EXPECT_EQ(d->getCareLevel(row), c.level) << c.what;
        // The level must also reach the shared state, from which the costing goes on, and not just
        // the caller.
        EXPECT_EQ(state.mtlCostVals.UR_COST, c.level) << c.what;
        if (std::string(c.level) == "ERR") {
            ASSERT_EQ(state.zeroCostCases.size(), 1u) << c.what;
            EXPECT_EQ(state.zeroCostCases[0].idIll, 7);
            EXPECT_EQ(state.zeroCostCases[0].mtlId, 71);
            EXPECT_EQ(state.zeroCostCases[0].message, "На данный уровень нет плана.");
        } else {
            EXPECT_TRUE(state.zeroCostCases.empty()) << c.what;
        }
    }
    // No message was announced, so this fails if any case showed a box.
    ui.verify();
}

// The plan, hospital and level tables answer each question once a loop: a
// stay that asks what an earlier stay asked reads none of them again, and gets
// the same level.
TEST_F(CareLevel, AQuestionAskedAgainReadsNothing)
{
    // Questions that end in "ERR" are included because a failed search has to be remembered as
    // well.
    const struct {
        const char* year;
        DateTime outStac;
        int lpu;
        int tipStac;
        int profilBed;
        const char* kodMes;
        const char* level;
    } questions[] = {
        {"2019", date(31, 12, 2019), 5, 2, 30, "", "3"},
        {"2019", date(15, 11, 2019), 5, 2, 30, "", "ERR"},
        {"2019", date(31, 12, 2019), 7, 1, 0, "5000", "5"},
        {"2019", date(31, 12, 2019), 5, 1, 0, "5000", "4"},
        {"2020", date(1, 1, 2020), 5, 1, 40, "", "2"},
        {"2020", date(1, 1, 2020), 12, 1, 40, "", "3"},
        {"2020", date(1, 1, 2020), 12, 1, 41, "", "ERR"},
        {"2020", date(1, 1, 2020), 12, 1, 99, "", "ERR"},
    };
    // The counts are running totals of the connection, so equal totals before and after mean that
    // no row was read between. A table not read yet counts as 0.
    const auto tableReads = [this] {
        auto reads = recordReads(*connection);
        return reads["PLANINDEX"] + reads["PLAN2MONTH"] + reads["LPU"] + reads["UR_KOEF"];
    };
    // The year is an input of the driver, so each year needs its own. The driver's hospital stays
    // 5 while rows name 7 and 12, which shows that the row's hospital decides the level.
    for (const char* year : {"2019", "2020"}) {
        auto d = driver({.payKind = PaymentKind::Oms, .curLpuId = 5, .yearText = year});
        const auto askAll = [&] {
            for (const auto& q : questions)
                if (std::string(q.year) == year) {
                    const db::Row row = makeRow({{"ID", 71}, {"ID_ILL", 7}, {"OUT_STAC", q.outStac}, {"lpu", q.lpu},
                                                 {"tip_stac", q.tipStac}, {"Profil_bed", q.profilBed},
                                                 {"KOD_MES", q.kodMes}});
                    EXPECT_EQ(d->getCareLevel(row), q.level) << year << " " << q.lpu << " " << q.profilBed;
                }
        };
        // The first round fills the memory; the two after it must add no reads.
        askAll();
        const auto asked = tableReads();
        askAll();
        askAll();
        EXPECT_EQ(tableReads(), asked) << year;
    }
    // Another discharge day is another question to the level table.
    auto d = driver({.payKind = PaymentKind::Oms, .curLpuId = 5, .yearText = "2020"});
    const auto row = [](DateTime outStac) {
        return makeRow({{"ID", 71}, {"ID_ILL", 7}, {"OUT_STAC", outStac}, {"lpu", 5}, {"tip_stac", 1},
                        {"Profil_bed", 40}, {"KOD_MES", ""}});
    };
    EXPECT_EQ(d->getCareLevel(row(date(1, 1, 2020))), "2");
    const auto asked = tableReads();
    // The translation has no end date, so the level is "2" again and only the read count tells a
    // new search from a remembered answer.
    EXPECT_EQ(d->getCareLevel(row(date(2, 1, 2020))), "2");
    EXPECT_GT(tableReads(), asked);
}

// "X1" does not begin with a digit, so the short rule has nothing to count from. The user is told,
// with the patient's name and the code, and the level is the empty string: not "ERR", and with no
// note among the zero-cost cases.
TEST_F(CareLevel, UnreadableCodeIsShownAndLeavesTheLevelEmpty)
{
    // The message has to be announced before the call that shows it.
    ui.expectMessage("Не указан код МЭС ПЕТРОВ ИВАН ИВАНОВИЧ\nX1");
    auto d = driver({.payKind = PaymentKind::Oms, .curLpuId = 5, .yearText = "2019"});
    const db::Row row = makeRow({{"ID", 71}, {"ID_ILL", 7}, {"OUT_STAC", date(31, 12, 2019)}, {"lpu", 5},
                                 {"tip_stac", 1}, {"Profil_bed", 0}, {"KOD_MES", "X1"}, {"FAMILY", "ПЕТРОВ"},
                                 {"NAME", "ИВАН"}, {"FATHER", "ИВАНОВИЧ"}});
    EXPECT_EQ(d->getCareLevel(row), "");
    EXPECT_TRUE(state.zeroCostCases.empty());
    ui.verify();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].request.icon, ui::MessageIcon::Information);
}

} // namespace
