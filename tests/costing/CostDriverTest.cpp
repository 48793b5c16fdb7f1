/*
 * Checks what the costing driver writes when the cost loop walks the stays, together with its
 * diagnosis mapping and case totals. Stays are stored by the fixture, read through the cost cursor
 * and passed to a driver, which either hands them to the KSG grouping functions or prices and
 * writes them directly. Grouped stays wait until their case is finished, while direct writes reach
 * the tables and the run's total at once. The tests compare the stored rows with the values the
 * fixture loaded, to tell a written column from one left alone.
 */
#include "CostingFixture.h"
#include "OtherRegistries.h"
#include "costing/Ksg.h"

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;

namespace {

// The level of care of profile 40 at hospital 5 is "2" from 2020 on.
class CostDriverTest : public CostingDb {
protected:
    // The plan's key is made of year and payment kind (2021 and 1 give 20211), so plans of several
    // years can stand side by side. The translation is inserted only once, as it holds for every
    // later year.
    void planFrom2020(int oplat, int year)
    {
        exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (:id, 5, :oplat, 1, 40, :year, 10)",
             {{"id", year * 10 + oplat}, {"oplat", oplat}, {"year", year}});
        if (rows("select * from ur_koef").empty())
            exec("insert into ur_koef (level_plan, level_result, date_beg, lpu_list) values (2, '2', :d, '5;')",
                 {{"d", date(1, 1, 2020)}});
    }
};

// Seams that note each call; the completion clears the pending case as the
// real one does.
costing::KsgSeams recordingSeams(std::vector<std::string>& calls)
{
    // The version is captured by value because the returned function outlives this call; its text
    // is a literal, so the pointer stays good. The vector is held by reference and must outlive
    // the driver.
    auto group = [&calls](const char* version) {
        return [&calls, version](costing::CostDriver&, const db::Row& row) {
            calls.push_back(std::string(version) + ":" + row["ID"].toText());
        };
    };
    return {group("2019"), group("2021"), [&calls](costing::CostDriver& d) {
                // The case number is noted before the real completion runs, as that clears the
                // pending case.
                calls.push_back("finish:" + std::to_string(d.state().ksgCaseId));
                costing::finishCaseKsg(d);
            }};
}

TEST_F(CostDriverTest, CollectsCasesAndKeepsTheDaysOfMekCases)
{
    planFrom2020(1, 2021);
    // The cursor goes by discharge day, so the cases come as 4, 1, 2, 3 whatever the order of
    // insertion. The discharge day also picks the grouping function: the stay of December 2020
    // goes to the 2019 one although the run's year is 2021.
    addStay({.idIll = 4, .outStac = date(20, 12, 2020), .startd = date(10, 12, 2020), .finish = date(20, 12, 2020)});
    // Two stays of one case must lead to two groupings but a single completion.
    for (int nom : {1, 2})
        addStay({.idIll = 1, .nom = nom, .outStac = date(10, 2, 2021), .startd = date(1, 2, 2021),
                 .finish = date(10, 2, 2021)});
    // A case with a MEK sum is never grouped; only its days are written.
    addStay({.idIll = 2, .nom = 1, .outStac = date(11, 2, 2021), .startd = date(1, 2, 2021),
             .finish = date(5, 2, 2021), .sumMek = 500});
    addStay({.idIll = 2, .nom = 2, .outStac = date(11, 2, 2021), .startd = date(5, 2, 2021),
             .finish = date(11, 2, 2021), .sumMek = 500});
    addStay({.idIll = 3, .outStac = date(12, 2, 2021), .startd = date(1, 2, 2021), .finish = date(12, 2, 2021)});

    std::vector<std::string> calls;
    auto d = driver({.payKind = PaymentKind::Oms, .xmlExchange = true, .curLpuId = 5, .yearText = "2021", .month = 2,
                     .periodStart = date(1, 2, 2021)},
                    recordingSeams(calls));
    costLoop(*d, costCursor(PaymentKind::Oms));

    // Each case is finished once: the one before the MEK case at its first
    // stay, the last one by the call after the last row.
    EXPECT_EQ(calls, (std::vector<std::string>{"2019:41", "finish:4", "2021:11", "2021:12", "finish:1", "2021:31",
                                               "finish:3"}));
    // A case still pending here would mean that the call after the last row did not finish it.
    EXPECT_FALSE(state.ksgPending);

    // Finish less start gives the days: 5 - 1 = 4 and 11 - 5 = 6. The cost 1234.5 and the level
    // "x" are the loaded values.
    for (const auto& [id, days] : {std::pair{21, 4}, std::pair{22, 6}}) {
        const db::Row m = mtl(id);
        for (const char* column : {"KD", "KDOMS", "KDFMTL", "KDMES"})
            EXPECT_EQ(m[column].toInt(), days) << id << " " << column;
        EXPECT_EQ(m["OCNCOST"].toDouble(), 1234.5) << id;
        EXPECT_EQ(m["UR_COST"].toText(), "x") << id;
    }
    // The case's days are the sum of its stays, 4 + 6.
    EXPECT_EQ(stacion(2)["KDMTL"].toInt(), 10);
    // The grouped stays are written by the completion, which here has no
    // candidates to write them with.
    EXPECT_EQ(mtl(11)["KD"].toInt(), 99);
    EXPECT_EQ(mtl(31)["OCNCOST"].toDouble(), 1234.5);
    EXPECT_TRUE(state.zeroCostCases.empty());
    // Nothing was written directly, so the run's total stays zero.
    EXPECT_EQ(totals.computedTotal, Money());
}

// A high-tech stay priced at 1234.5678: rounded to kopecks from the period
// of June 2013 on; the year 2014 writes the short form of the update.
TEST_F(CostDriverTest, DirectWriteRoundsFromJune2013AndHasA2014Form)
{
    // Four decimals make the rounding visible: 1234.5678 either stays or becomes 1234.57.
    exec("insert into spr_vmp (id, vmp_mes, met_kod, grp, cost, datefrom) values (50, '42', 300, '5', 1234.5678, :d)",
         {{"d", date(1, 1, 2013)}});
    exec("insert into planindex (id, lpu, oplat, ts, profile, years) values (1, 5, 6, 1, 40, 2013)");
    exec("insert into planindex (id, lpu, oplat, ts, profile, years) values (2, 5, 6, 1, 40, 2014)");
    // Only May 2013 and March 2014 have amounts, the months of the discharges. The June 2013 case
    // still finds level "1", since its stay was discharged in May: the level follows the discharge
    // month, the rounding the period's start.
    exec("insert into plan2month (plan_idx, n_month, ry_m) values (1, 5, 1)");
    exec("insert into plan2month (plan_idx, n_month, gy_m) values (2, 3, 1)");
    const struct {
        const char* what;
        const char* year;
        DateTime periodStart;
        DateTime outStac;
        double cost;
        bool fullForm;
        const char* level;
    } cases[] = {
        {"May 2013: not rounded", "2013", date(1, 5, 2013), date(20, 5, 2013), 1234.5678, true, "1"},
        {"June 2013: rounded", "2013", date(1, 6, 2013), date(20, 5, 2013), 1234.57, true, "1"},
        {"2014: rounded, short form", "2014", date(1, 3, 2014), date(20, 3, 2014), 1234.57, false, nullptr},
    };
    for (const auto& c : cases) {
        // The cases reuse one stay key, and the total is compared with the cost of a single stay,
        // so rows and total start empty each time.
        exec("delete from mtl");
        exec("delete from stacion");
        totals.reset();
        const int id = addStay({.idIll = 1, .outStac = c.outStac, .startd = c.outStac.addDays(-5), .finish = c.outStac,
                                .kodMes = "42", .vmpMet = 300, .vmpGroup = "5"},
                               6);
        auto d = driver({.payKind = PaymentKind::Vmp, .curLpuId = 5, .yearText = c.year, .month = c.periodStart.month(),
                         .periodStart = c.periodStart});
        costLoop(*d, costCursor(PaymentKind::Vmp));
        const db::Row m = mtl(id);
        EXPECT_DOUBLE_EQ(m["OCNCOST"].toDouble(), c.cost) << c.what;
        EXPECT_DOUBLE_EQ(m["OCNCOSTPOMES"].toDouble(), c.cost) << c.what;
        EXPECT_EQ(m["KD"].toInt(), 5) << c.what;
        EXPECT_EQ(totals.computedTotal, Money::fromDouble(c.cost)) << c.what;
        EXPECT_TRUE(m["TARIF"].isNull()) << c.what;
        // The loaded row has values in these columns, so the full form shows by replacing them and
        // the short one by leaving most of them.
        if (c.fullForm) {
            EXPECT_EQ(m["UR_COST"].toText(), c.level) << c.what;
            EXPECT_EQ(m["KF_COST"].toDouble(), 1.0) << c.what;
            EXPECT_EQ(m["CALC_COMMENT"].toText(), "") << c.what;
            EXPECT_TRUE(m["CALC_KF"].isNull()) << c.what;
            EXPECT_TRUE(m["KSG_BASE_COST"].isNull()) << c.what;
        } else {
            // The short form does touch the level: the loaded "x" becomes null, while the factor,
            // comment, factor list and base cost below keep their loaded values.
            EXPECT_TRUE(m["UR_COST"].isNull()) << c.what;
            EXPECT_EQ(m["KF_COST"].toDouble(), 9) << c.what;
            EXPECT_EQ(m["CALC_COMMENT"].toText(), "старый") << c.what;
            EXPECT_EQ(m["CALC_KF"].toText(), "t=1,k=1;") << c.what;
            EXPECT_EQ(m["KSG_BASE_COST"].toDouble(), 8) << c.what;
        }
    }
}

// Day-care OMS stays without a plan, so without a level of care: written
// without days or cost when discharged before 2016, left as loaded from then on.
TEST_F(CostDriverTest, UnpricedOmsStaysAreWrittenOnlyBefore2016)
{
    // Makes the registry day care. No plan is inserted, so both stays get the level "ERR".
    exec("update reports set tip_stac = 2");
    const int before = addStay({.idIll = 1, .outStac = date(15, 12, 2015), .startd = date(1, 12, 2015),
                                .finish = date(15, 12, 2015)});
    const int after = addStay({.idIll = 2, .outStac = date(15, 1, 2016), .startd = date(1, 1, 2016),
                               .finish = date(15, 1, 2016)});
    auto d = driver({.payKind = PaymentKind::Oms, .xmlExchange = true, .curLpuId = 5, .yearText = "2016", .month = 1,
                     .periodStart = date(1, 1, 2016)});
    costLoop(*d, costCursor(PaymentKind::Oms));

    // Zeros and "ERR" have replaced the loaded 99 days and level "x", which the later stay still
    // shows.
    const db::Row written = mtl(before);
    EXPECT_EQ(written["KD"].toInt(), 0);
    EXPECT_EQ(written["OCNCOST"].toDouble(), 0);
    EXPECT_EQ(written["KSG_ID"].toInt(), 0);
    EXPECT_EQ(written["UR_COST"].toText(), "ERR");
    EXPECT_EQ(stacion(1)["KDMTL"].toInt(), 0);
    const db::Row loaded = mtl(after);
    EXPECT_EQ(loaded["KD"].toInt(), 99);
    EXPECT_EQ(loaded["UR_COST"].toText(), "x");
    // Both stays are noted as having no level, whether or not they were written.
    EXPECT_EQ(state.zeroCostCases.size(), 2u);
}

TEST_F(CostDriverTest, MapsDiagnosisCodes)
{
    exec("insert into mkb_to_mkb14 (mkb_old, mkb_new) values ('K35.0', 'K35.2')");
    // The table is used only early in 2015: K35.0 becomes K35.2 in January but stays in April and
    // in 2016. In 2020 the marks "+" and "*" and outer blanks are removed instead, yet a code of
    // blanks alone comes back unchanged.
    const struct {
        const char* year;
        int month;
        const char* code;
        const char* mapped;
    } cases[] = {
        {"2015", 1, "K35.0", "K35.2"},   // listed in an early 2015 period
        {"2015", 3, "K35.9 ", "K35.9"},  // not listed: trimmed
        {"2015", 1, "A41.9+", "A41.9+"}, // not listed: the mark stays
        {"2015", 4, "K35.0", "K35.0"},
        {"2016", 1, "K35.0", "K35.0"},
        {"2020", 5, "A41.9+", "A41.9"},
        {"2020", 5, " K35.8* ", "K35.8"},
        {"2020", 5, "J18", "J18"},
        {"2020", 5, "  ", "  "},
        {"2015", 1, "", ""},
    };
    for (const auto& c : cases) {
        auto d = driver({.yearText = c.year, .month = c.month});
        EXPECT_EQ(d->mapMkbCode(c.code), c.mapped) << c.year << "/" << c.month << " " << c.code;
    }
}

// A case's totals: its days and additional costs as given, its costs the sum
// of its stays of the run's payment kind, each stay read once; another case
// is left as it was.
TEST_F(CostDriverTest, CaseTotalsReadEachStayOnce)
{
    addStay({.idIll = 1, .nom = 1, .outStac = date(10, 2, 2021)});
    addStay({.idIll = 1, .nom = 2, .outStac = date(10, 2, 2021)});
    // A stay of another payment kind in the same case: its cost must stay out of the sums.
    addStay({.idIll = 1, .nom = 3, .outStac = date(10, 2, 2021)}, 7);
    addStay({.idIll = 2, .nom = 1, .outStac = date(10, 2, 2021)});
    // Gives each stay its own cost, so a wrong choice of stays shows: 11 and 12 cost 1102.75 and
    // 1203, together 2305.75.
    exec("update mtl set ocncost = id * 100.25");
    auto d = driver({.payKind = PaymentKind::Oms, .yearText = "2021"});
    const auto reads = readsDuring(*connection, [&] { d->ibqUpStac(1, 12, 3.5); });
    // Three reads are the three stays of case 1, including the one of another payment kind. Two
    // sums made by separate reads would give more, and so would a walk over case 2.
    EXPECT_EQ(reads.at("MTL"), 3);
    const db::Row c = stacion(1);
    EXPECT_EQ(c["KDMTL"].toInt(), 12);
    EXPECT_EQ(c["COPALLCOSTMTL"].toDouble(), 3.5);
    EXPECT_EQ(c["OCNCOSTMTL"].toDouble(), 11 * 100.25 + 12 * 100.25);
    EXPECT_EQ(c["MTLCOSTMTL"].toDouble(), 11 * 100.25 + 12 * 100.25);
    EXPECT_TRUE(stacion(2)["OCNCOSTMTL"].isNull());
}

TEST_F(CostDriverTest, RefusesAYearThatIsNoNumber)
{
    // Building the driver already fails, before any stay is costed. The text begins with digits,
    // so a reading that stopped at 20 would let it through.
    EXPECT_THROW(driver({.yearText = "20x1"}), std::invalid_argument);
}

} // namespace
