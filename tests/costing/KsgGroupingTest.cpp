/*
 * Checks how stays are grouped into KSG candidates, by comparing the text of the candidate lists
 * and the stored history with expected lines. The main test is a table of cases, each of which
 * clears the tables, sets up its own rows, runs the loop and compares both results. Other tests
 * call the acceptance, duration class, service query and price column lookup directly, or count
 * table reads to show that the loop does not read more than it needs. Expected text is compared
 * exactly, so a change in the wording or number format of a candidate's comment shows up here.
 */
#include "KsgFixture.h"
#include "OtherRegistries.h"
#include "costing/KsgQueries.h"

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;

namespace {

using Lines = std::vector<std::string>;

// The closing space is part of the expected text, as the lists are compared character by
// character.
const char* kZero = "Нулевая стоимость КСГ в случае. ";
// The two literals join into one string, and the space that ends the first one separates the
// words.
const char* kDialysis = "КСГ ds18.001 игнорируется, диализ (без услуг A25.28.001.00X), стоимость только по услугам, "
                        "пункт. Инструкции 4.4 (для 10%)";

class KsgGrouping : public KsgDb {
protected:
    // Stays 11 and 12 of case 1 with the services s1 and s2 (dated, so that
    // their rules are searched).
    void twoStays(const Stay& first, const Stay& second)
    {
        // The stays must be numbers 1 and 2 of case 1, because the services are attached by those
        // numbers. With a service of its own at each stay, a rule on s1 finds only stay 11 and a
        // rule on s2 only stay 12.
        addStay(first);
        addStay(second);
        addService(1, 1, "s1", 0, 1, first.startd);
        addService(1, 2, "s2", 0, 1, second.startd);
    }
};

// The case lists that one case leaves, and the KSGs it keeps in the
// history, by the rules it meets.
TEST_F(KsgGrouping, CaseListsOfOneCase)
{
    // The services fall on Friday the 5th, this Sunday and Monday the 8th, so the Sunday alone
    // decides between 2 and 3 days.
    const auto sunday = date(7, 2, 2021);
    // No rule is added, so the candidate has the code 0 and no price, and only the services count:
    // 3 * 100 = usl300. The days come from the dates of the services, kd2 or kd3, not from the 10
    // days of the stay.
    const auto dayCare = [this, sunday] {
        exec("update reports set tip_stac = 2");
        addStay(stay2021(1));
        serviceTariff("B03.016.003", 100, 5);
        exec("insert into spr_uslug (uslug, type, subtype, date_beg) values ('B03.016.003', 1, 1, :d)",
             {{"d", date(1, 1, 2019)}});
        for (const DateTime d : {date(5, 2, 2021), sunday, date(8, 2, 2021)})
            addService(1, 1, "B03.016.003", 0, 1, d);
        // With the Sunday listed here its service still adds its 100 to the sum, but its day is
        // not counted.
        exec("insert into holiday (id, holiday) values (1, :d)", {{"d", sunday}});
    };
    // The unequal prices make the pair recognisable: 10000 + 20000 gives pair30000 on both
    // candidates, while each keeps its own cost.
    const auto pairable = [this](const Stay& first, int sgr1, const Stay& second, int sgr2) {
        twoStays(first, second);
        addRule({.ksg = "a", .uslug = "s1", .gr = 8, .sgr = sgr1});
        addRule({.ksg = "b", .uslug = "s2", .gr = 8, .sgr = sgr2, .cost = 20000});
    };
    // lists is the text describe gives for case 1, history the stored codes. The setup must date
    // its stays to fit year, and use the oplat that fits payKind. In the lists link-1 marks a
    // candidate that was left out by the acceptance or has no KSG, and link-2 an accepted one
    // without a partner. From 0 up, link is the partner's place in the group, so a pair reads
    // link1 and link0.
    const struct {
        const char* what;
        std::function<void()> setup;
        Lines lists;
        Lines history;
        int year = 2021;
        PaymentKind payKind = PaymentKind::Oms;
    } cases[] = {
        {"day care: services of subtype 1 on three dates, one a Sunday", dayCare,
         {"group I from 11", std::string("0@11 gr0/0 link-1 pair0 akf0 cost0 usl300 kd2 p0 ") + kZero},
         {}},
        {"day care: the hospital works that Sunday",
         [&] {
             // The exception is entered for hospital 5, the one the run is made for, and brings
             // the count from kd2 to kd3. The sum stays at 300, as the Sunday service was priced
             // before too.
             dayCare();
             exec("insert into holiday_except (id, lpu_code, except_day, day_type) values (1, 5, :d, 1)",
                  {{"d", sunday}});
         },
         {"group I from 11", std::string("0@11 gr0/0 link-1 pair0 akf0 cost0 usl300 kd3 p0 ") + kZero},
         {}},
        {"both dialysis services add the criterion rbs",
         [this] {
             // The stay is not given a criterion here, so the rule on rbs can be met only through
             // the two services.
             addStay(stay2021(1));
             addService(1, 1, "B05.069.005");
             addService(1, 1, "B05.069.006");
             addRule({.ksg = "rbs", .criteria = "rbs"});
         },
         {"group I from 11", "rbs@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"rbs@11"}},
        {"equal priority and cost: the candidate visited first stays the best",
         [this] {
             // Groups 0 and -1 both fail the acceptance, so only the best of the two joins the
             // list. The history keeps both, since it records what was found, not what was chosen.
             addStay(stay2021(1));
             addRule({.ksg = "later", .gr = 0});
             addRule({.ksg = "earlier", .gr = -1});
         },
         {"group I from 11", "later@11 gr0/0 link-1 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"earlier@11", "later@11"}},
        {"a KSG marked R after a KSG that excludes it is dropped",
         [this] {
             // Both marks are needed for the drop: x names stR in its list and stR carries R. The
             // dropped KSG is missing from the history as well as from the lists.
             addStay(stay2021(1));
             addRule({.ksg = "x", .los = 2, .recKsg = ",stR,"});
             addRule({.ksg = "stR", .recKsg = "R"});
         },
         {"group I from 11", "x@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"x@11"}},
        {"a KSG marked R stays without one",
         [this] {
             // The mark R alone drops nothing, as no other KSG here names stR.
             addStay(stay2021(1));
             addRule({.ksg = "stR", .recKsg = "R"});
         },
         {"group I from 11", "stR@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"stR@11"}},
        {"accepted ds18.001 with priced services: paid by the services, its pair undone",
         [this] {
             // Only s2 has a tariff, so stay 11 is not touched. The candidate of stay 12 loses its
             // code, group and price and keeps the 3000 of its service, while the history still
             // shows the KSG as it was found, ds18.001@12.
             twoStays(stay2021(1, 1), stay2021(1, 2));
             serviceTariff("s2", 3000);
             addRule({.ksg = "a", .uslug = "s1"});
             addRule({.ksg = "ds18.001", .uslug = "s2"});
         },
         {"group I from 11", "a@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          std::string("0@12 gr0/0 link-1 pair0 akf0 cost0 usl3000 kd10 p0 ") + kDialysis},
         {"a@11", "ds18.001@12"}},
        {"ds18.001 left out by the acceptance, with priced services",
         [this] {
             // Group 0 keeps the KSG from being accepted, yet the result is the same service-only
             // candidate as above. Unlike there, the code 0 also reaches the history, beside
             // ds18.001.
             addStay(stay2021(1));
             addService(1, 1, "s1", 0, 1, date(2, 2, 2021));
             serviceTariff("s1", 3000);
             addRule({.ksg = "ds18.001", .uslug = "s1", .gr = 0});
         },
         {"group I from 11", std::string("0@11 gr0/0 link-1 pair0 akf0 cost0 usl3000 kd10 p0 ") + kDialysis},
         {"0@11", "ds18.001@11"}},
        {"ds18.001 without priced services keeps its price",
         [this] {
             // Service s1 has no tariff here, so the service sum is 0 and the KSG is treated like
             // any other accepted one.
             addStay(stay2021(1));
             addService(1, 1, "s1", 0, 1, date(2, 2, 2021));
             addRule({.ksg = "ds18.001", .uslug = "s1"});
         },
         {"group I from 11", "ds18.001@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"ds18.001@11"}},
        {"best left out by the acceptance joins with the service sum",
         [this] {
             // The service sum stands beside the price and is not added to it: usl1500.5 next to
             // cost10000.
             addStay(stay2021(1));
             addService(1, 1, "s1", 0, 1, date(2, 2, 2021));
             serviceTariff("s1", 1500.5);
             addRule({.ksg = "a", .uslug = "s1", .gr = 0});
         },
         {"group I from 11", "a@11 gr0/0 link-1 pair0 akf1 cost10000 usl1500.5 kd10 p0 MKBG_0||10000"},
         {"a@11"}},
        {"subgroup -1: the group's first candidate keeps 1, a later one takes the group coefficient",
         [this] {
             // Two rows of koeff share npr 11, and the note must name the one whose value equals
             // the group's 1.2, which is row 77, not row 76 with 1.25. The coefficient appears as
             // akf1.2, and cost stays at 10000.
             addStay(stay2021(1, 1));
             addStay(stay2021(1, 2));
             addRule({.ksg = "k", .gr = 7, .sgr = -1});
             groupKf(7, 1.2);
             exec("insert into koeff (id, npr, zkoeff, datebeg) values (76, 11, 1.25, :d)", {{"d", date(1, 1, 2019)}});
             exec("insert into koeff (id, npr, zkoeff, datebeg) values (77, 11, 1.2, :d)", {{"d", date(1, 1, 2019)}});
         },
         {"group I from 11", "k@11 gr7/-1 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          "k@12 gr7/-1 link-2 pair0 akf1.2 cost10000 usl0 kd10 p0 [t=77,k=1.2;] MKBG_0||10000"},
         {"k@11", "k@12"}},
        {"subgroups 1 and 2 pair",
         [&] { pairable(stay2021(1, 1), 1, stay2021(1, 2), 2); },
         {"group I from 11", "a@11 gr8/1 link1 pair30000 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          "b@12 gr8/2 link0 pair30000 akf1 cost20000 usl0 kd10 p0 MKBG_0||20000"},
         {"a@11", "b@12"}},
        {"subgroups 1 and 3 do not",
         [&] { pairable(stay2021(1, 1), 1, stay2021(1, 2), 3); },
         {"group I from 11", "a@11 gr8/1 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          "b@12 gr8/3 link-2 pair0 akf1 cost20000 usl0 kd10 p0 MKBG_0||20000"},
         {"a@11", "b@12"}},
        {"2021: the group's order pairs subgroups 2 and 1",
         [&] {
             // Subgroup 2 comes first here, the reverse of the plain pair above, and the third
             // argument of groupKf is what lets the two pair. The coefficient of 1.0 leaves both
             // prices as they are.
             pairable(stay2021(1, 1), 2, stay2021(1, 2), 1);
             groupKf(8, 1.0, 1);
         },
         {"group I from 11", "a@11 gr8/2 link1 pair30000 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          "b@12 gr8/1 link0 pair30000 akf1 cost20000 usl0 kd10 p0 MKBG_0||20000"},
         {"a@11", "b@12"}},
        {"2019: the group's order pairs nothing",
         [&] {
             // The same rules as in the case before, with stays of 2020: the version of 2019
             // ignores the order, so both candidates stay at link-2 without a pair cost.
             pairable(stay2020(1, 1), 2, stay2020(1, 2), 1);
             groupKf(8, 1.0, 1);
         },
         {"group I from 11", "a@11 gr8/2 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000",
          "b@12 gr8/1 link-2 pair0 akf1 cost20000 usl0 kd10 p0 MKBG_0||20000"},
         {"a@11", "b@12"},
         2020},
        {"2021: no priority from a criterion beginning with rb",
         [this] {
             // The criterion still finds the KSG; only its priority differs between the versions,
             // p0 here and p1 in the next case.
             Stay s = stay2021(1);
             s.criteries = "rb3";
             addStay(s);
             addRule({.ksg = "r", .criteria = "rb3"});
         },
         {"group I from 11", "r@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"r@11"}},
        {"2019: priority 1 from a criterion beginning with rb",
         [this] {
             // Stay and year are both 2020, which selects the version of 2019.
             Stay s = stay2020(1);
             s.criteries = "rb3";
             addStay(s);
             addRule({.ksg = "r", .criteria = "rb3"});
         },
         {"group I from 11", "r@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p1 MKBG_0||10000"},
         {"r@11"},
         2020},
        {"2021: priority 1 for a KSG of rehabilitation",
         [this] {
             // The 7 given to addStay, the rule's oplat and PaymentKind::Rehab belong together:
             // the stay, the KSG and the run must be of the same kind for the candidate to be
             // found.
             addStay(stay2021(1), 7);
             addRule({.ksg = "r", .oplat = 7});
         },
         {"group I from 11", "r@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p1 MKBG_0||10000"},
         {"r@11"},
         2021,
         PaymentKind::Rehab},
        {"2019: no priority for a KSG of rehabilitation",
         [this] {
             // Differs from the case before only in the year, so the change from p1 to p0 comes
             // from the version.
             addStay(stay2020(1), 7);
             addRule({.ksg = "r", .oplat = 7});
         },
         {"group I from 11", "r@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000"},
         {"r@11"},
         2020,
         PaymentKind::Rehab},
        {"stays of two letters make two groups",
         [this] {
             Stay second = stay2021(1, 2);
             second.stacDiag = "K35.8";
             addStay(stay2021(1, 1));
             addStay(second);
             addRule({.ksg = "i", .mkb = "I20.0"});
             addRule({.ksg = "k", .mkb = "K35.8"});
         },
         {"group I from 11", "i@11 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_0||10000", "group K from 12",
          "k@12 gr5/0 link-2 pair0 akf1 cost10000 usl0 kd10 p0 MKBG_1||10000"},
         {"i@11", "k@12"}},
    };
    for (const auto& c : cases) {
        // Puts the title of the case into the message of a failure inside this loop.
        SCOPED_TRACE(c.what);
        // The cases share one database and reuse case 1 with stays 11 and 12, so rows left by one
        // would change the next. The plan and level rows of the constructor are kept, because the
        // cases rely on them.
        for (const char* table : {"stacion", "mtl", "operat", "diags", "spr_ksg_group", "spr_ksg", "spr_ksg_cost",
                                  "group_kf", "usl_cost", "spr_uslug", "koeff", "holiday", "holiday_except",
                                  "mtl_calc_history"})
            exec(std::string("delete from ") + table);
        // The day care cases set 2, and the table of reports is not cleared above.
        exec("update reports set tip_stac = 1");
        // Without this, a case that never reaches its completion would be compared with the lists
        // of the case before it.
        finished.clear();
        c.setup();
        run(inputs(c.year, c.payKind));
        EXPECT_EQ(describe(finished[1]), c.lists);
        EXPECT_EQ(history(), c.history);
    }
}

// Calls the two functions directly, without stays or rules.
TEST_F(KsgGrouping, CandidatesAcceptedByGroupDaysAndDiagnosis)
{
    // Groups below 1 are refused even at 10 days, while group 2, and subgroup 2 of group 1, pass
    // with one day. For 1/1 the days and the diagnosis decide together: I20.0 passes at 6 days,
    // O14.1 at 2 but not at 1, and O42.2 at 5 where O42.3 does not. Spaces around the diagnosis
    // make no difference.
    const struct {
        int gr, sgr, kd;
        const char* diag;
        bool accepted;
    } cases[] = {
        {0, 0, 10, "I20.0", false}, {-1, 2, 10, "I20.0", false}, {2, 1, 1, "I20.0", true},
        {1, 2, 1, "I20.0", true},   {1, 1, 6, "I20.0", true},    {1, 1, 1, "O14.1", false},
        {1, 1, 2, "O14.1", true},   {1, 1, 5, " O42.2 ", true},  {1, 1, 5, "O42.3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(costing::acceptKsgCandidate(c.gr, c.sgr, c.kd, c.diag), c.accepted)
            << c.gr << "/" << c.sgr << " " << c.kd << " " << c.diag;
    // Both ends of the ranges are tried: 0 to 3 days give class 1, 4 to 10 class 2, 11 to 20 class
    // 3 and 21 to 30 class 4. From 31 days the result is 255.
    for (const auto& [days, cls] : {std::pair{0, 1}, {3, 1}, {4, 2}, {10, 2}, {11, 3}, {20, 3}, {21, 4}, {30, 4},
                                    {31, 255}})
        EXPECT_EQ(costing::durationClass(days), cls) << days;
}

// A KSG is kept once per stay within a case, though two services find it;
// the next run keeps it again.
TEST_F(KsgGrouping, HistoryOncePerStayAndKsgInACase)
{
    addStay(stay2021(1));
    addService(1, 1, "s1", 0, 1, date(2, 2, 2021));
    addService(1, 1, "s2", 0, 1, date(3, 2, 2021));
    // Three decimals show where rounding happens: the service row keeps 1500.555, and the sum
    // becomes 1500.56.
    serviceTariff("s1", 1500.555);
    // Both rules lead to the same KSG, so the lists show k@11 twice, once per service found, while
    // the history gets a single row for it.
    addRule({.ksg = "k", .uslug = "s1"});
    addRule({.ksg = "k", .uslug = "s2"});
    // The history is not emptied between the runs, so it holds one row after the first and two
    // after the second. What was already kept is remembered within a run only.
    for (int runs = 1; runs <= 2; ++runs) {
        run(inputs(2021));
        const auto saved = rows("select * from mtl_calc_history");
        // Stops the test on a wrong count, before back() is called on what might be an empty
        // result.
        ASSERT_EQ(saved.size(), static_cast<size_t>(runs));
        EXPECT_EQ(saved.back()["ID_MTL"].toInt(), 11);
        EXPECT_EQ(saved.back()["KSG_ID"].toText(), "k");
        EXPECT_EQ(saved.back()["OCNCOST"].toDouble(), 10000);
        EXPECT_EQ(saved.back()["BASE_COST"].toDouble(), 10000);
        EXPECT_EQ(saved.back()["CALC_COMMENT"].toText(), "10000");
        EXPECT_EQ(saved.back()["CALC_KF"].toText(), "");
        // Each service's tariff is written once and summed to kopecks.
        EXPECT_EQ(describe(finished[1]),
                  (Lines{"group I from 11", "k@11 gr5/0 link-2 pair0 akf1 cost10000 usl1500.56 kd10 p0 MKBG_0||10000",
                         "k@11 gr5/0 link-2 pair0 akf1 cost10000 usl1500.56 kd10 p0 MKBG_0||10000"}));
    }
    // Sorted by code, so s1 comes first and s2 second. A service without a tariff keeps a null
    // cost, not 0.
    const auto services = rows("select uslug, cost from operat order by uslug");
    EXPECT_DOUBLE_EQ(services[0]["cost"].toDouble(), 1500.555);
    EXPECT_TRUE(services[1]["cost"].isNull());
}

// The grouping reads a case's stays once for its loop, not once for each of
// them: a case of six stays without services of their own costs as many
// reads of MTL as six cases of one stay each, and both are priced.
TEST_F(KsgGrouping, ACasesStaysAreReadOnceForTheLoop)
{
    // A rule without conditions gives each of the twelve stays a candidate, so both reports do the
    // same work.
    addRule({.ksg = "k"});
    // A second report makes it possible to run the loop over case 7 apart from cases 1 to 6.
    exec("insert into reports (repn, lpu, oplat, tip_stac, date_beg) values (2, 5, 1, 1, :d)",
         {{"d", date(1, 1, 2020)}});
    for (int idIll = 1; idIll <= 6; ++idIll)
        addStay(stay2021(idIll));
    for (int nom = 1; nom <= 6; ++nom)
        addStay(stay2021(7, nom));
    // The six stays of case 7 move to report 2 after they are added, in both tables, so that the
    // stay and its record agree on the report.
    exec("update stacion set repn = 2 where id_ill = 7");
    exec("update mtl set repn = 2 where id_ill = 7");
    const auto mtlReads = [this](int repn) {
        // The driver is built before the counting starts, so its own reads are left out, while
        // opening the cursor is counted. Asking for "MTL" with at() throws if no read of that
        // table was counted, so two missing counts cannot pass as equal.
        auto d = driver(inputs(2021));
        return readsDuring(*connection, [&] {
                   costing::costLoop(*d, costing::openCostCursor(*tr, {repn, repn, repn, repn}, PaymentKind::Oms),
                                     costing::CostLoopErrors::Pass);
               })
            .at("MTL");
    };
    EXPECT_EQ(mtlReads(2), mtlReads(1));
    // Six stays of each report make 12. This shows that the equal counts come from stays that were
    // really priced.
    EXPECT_EQ(rows("select count(*) n from mtl where ksg_id = 'k'").at(0)["n"].toInt(), 12);
}

// The loop reads its own stays and cases, not those whose keys lie between
// theirs: its cases 1 and 500 cost as many reads with another registry's
// cases 100 to 104 between them, each with its diagnosis, service,
// coefficient and oncology rows, as without them.
TEST_F(KsgGrouping, TheLoopReadsNoRowOfTheKeysBetweenItsOwn)
{
    addRule({.ksg = "k"});
    exec("insert into reports (repn, lpu, oplat, tip_stac, date_beg) values (2, 5, 1, 1, :d)",
         {{"d", date(1, 1, 2020)}});
    // Their stays get the ids 11 and 5001, the case number times ten plus the stay number.
    for (int idIll : {1, 500})
        addStay(stay2021(idIll));
    // Stays 1001 to 1041 lie between 11 and 5001, so reading a range from the lowest to the
    // highest key would pick up these rows and raise the counts.
    for (int idIll = 100; idIll <= 104; ++idIll) {
        const int stay = addStay(stay2021(idIll));
        addService(idIll, 1, "s1");
        exec("insert into diags (mtl_id, diag, status, num) values (:id, 'I10', 23, 1)", {{"id", stay}});
        exec("insert into mtl_kslp (mtl_id, koef_id, koef_value) values (:id, 1, 1.1)", {{"id", stay}});
        exec("insert into oncology (id_ill, nom_mtl, repn) values (:id, 1, 2)", {{"id", idIll}});
    }
    // Moves the five cases to report 2, out of reach of the cursor opened on report 1. The
    // oncology rows were written with report 2 at once, and the diagnoses and coefficients are
    // tied to the stay's id.
    exec("update stacion set repn = 2 where id_ill between 100 and 104");
    exec("update mtl set repn = 2 where id_ill between 100 and 104");
    exec("update operat set repn = 2 where id_ill between 100 and 104");
    const auto reads = [this] {
        auto d = driver(inputs(2021));
        auto counted = readsDuring(*connection, [&] {
            costing::costLoop(*d, costing::openCostCursor(*tr, {1, 1, 1, 1}, PaymentKind::Oms),
                              costing::CostLoopErrors::Pass);
        });
        std::map<std::string, std::int64_t> kept;
        // A table that was not read may be absent from the counts and is entered as 0, so both
        // maps have the same five keys and can be compared whole.
        for (const char* table : {"MTL", "DIAGS", "OPERAT", "MTL_KSLP", "ONCOLOGY"})
            kept[table] = counted.contains(table) ? counted.at(table) : 0;
        return kept;
    };
    // Counted first with the other cases in place, then again once they are deleted; both runs go
    // over the same two stays.
    const auto among = reads();
    // Rows that refer to a stay go first, then the stays, then their cases. The ids 1001 to 1041
    // are those of cases 100 to 104.
    for (const char* sql : {"delete from diags where mtl_id between 1001 and 1041",
                            "delete from mtl_kslp where mtl_id between 1001 and 1041",
                            "delete from oncology where id_ill between 100 and 104",
                            "delete from operat where id_ill between 100 and 104",
                            "delete from mtl where id_ill between 100 and 104",
                            "delete from stacion where id_ill between 100 and 104"})
        exec(sql);
    EXPECT_EQ(among, reads());
    // Only cases 1 and 500 are left by now, and both must have been given the KSG.
    EXPECT_EQ(rows("select count(*) n from mtl where ksg_id = 'k'").at(0)["n"].toInt(), 2);
}

// The coefficient of combined operations: in 2019 the one valid on the
// services' date, from 2021 the one valid at the end of the discharge month.
TEST_F(KsgGrouping, CombinedOperationsCoefficientDate)
{
    // Services on the 10th and a month ending on the 31st put the two possible dates on different
    // sides of the change of coefficient between 15 and 16 December.
    addStay({.idIll = 1, .outStac = date(20, 12, 2020), .startd = date(1, 12, 2020), .finish = date(20, 12, 2020)});
    for (const char* code : {"p1", "p2"})
        addService(1, 1, code, 0, 1, date(10, 12, 2020));
    // The two services belong to one group with subgroups 1 and 2, which is what makes them a
    // combination.
    exec("insert into usl_group (uslug, ts, grp, sgr, dbeg) values ('p1', 1, 3, 1, :d)", {{"d", date(1, 1, 2019)}});
    exec("insert into usl_group (uslug, ts, grp, sgr, dbeg) values ('p2', 1, 3, 2, :d)", {{"d", date(1, 1, 2019)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg, dateend) values (1, 10, 1.5, :b, :e)",
         {{"b", date(1, 1, 2019)}, {"e", date(15, 12, 2020)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (2, 10, 1.7, :b)", {{"b", date(16, 12, 2020)}});
    // The same parameters go to both versions, so the query text alone decides the date. On 10.12
    // the first row holds and gives 1.5; on 31.12 the second holds and gives 1.7.
    for (const auto& [version, koef] : {std::pair{costing::KsgVersion::v2019, 1.5}, {costing::KsgVersion::v2021, 1.7}}) {
        const auto found = rows(costing::ksgServiceQuery(version),
                                {{"id_ill", 1}, {"nom_mtl", 1}, {"mtl_id", 11}, {"ts", 1}, {"dbeg", date(1, 12, 2020)},
                                 {"dend", date(31, 12, 2020)}, {"vozr", 40}});
        // The two services yield one row between them, and the size is checked before that row is
        // read.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]["usl_koef"].toDouble(), koef);
        EXPECT_EQ(found[0]["npr"].toInt(), 10);
    }
}

// The criteria and the level of care reach the candidate query only as
// values and as a column the database lists.
TEST_F(KsgGrouping, CriteriaAndLevelsCannotChangeTheQuery)
{
    // The rule asks for exactly it1, so a criterion with anything added to it must be compared as
    // a whole and find nothing.
    addRule({.ksg = "it", .criteria = "it1"});
    const struct {
        const char* what;
        Stay stay;
        const char* level; // UR_KOEF's level for the plan
        Lines history;
        // With a text here the loop must throw, and the message must contain it; null means the
        // loop has to end normally.
        const char* error = nullptr;
    } cases[] = {
        {"a plain criterion", [] { Stay s = stay2021(1); s.criteries = "it1"; return s; }(), "ur2", {"it@11"}},
        {"a criterion with a double quote", [] { Stay s = stay2021(1); s.criteries = R"(it1") or ("1"="1)"; return s; }(),
         "ur2", {}},
        {"a criterion with a parenthesis", [] { Stay s = stay2021(1); s.criteries = "it1))"; return s; }(), "ur2", {}},
        {"a criterion with a quote", [] { Stay s = stay2021(1); s.criteries = "it1' or '1'='1"; return s; }(), "ur2",
         {}},
        {"a level in another case", [] { Stay s = stay2021(1); s.criteries = "it1"; return s; }(), " Ur2 ", {"it@11"}},
        {"a level that names no column", stay2021(1), "ur9", {}, "«ur9»"},
        {"a level that names a column of no level", stay2021(1), "KZ2", {}, "«KZ2»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule and the level row stay for all cases; the level is overwritten just below.
        for (const char* table : {"stacion", "mtl", "operat", "mtl_calc_history"})
            exec(std::string("delete from ") + table);
        exec("update ur_koef set level_result = :l", {{"l", c.level}});
        addStay(c.stay);
        addService(1, 1, "s1", 0, 1, date(2, 2, 2021));
        serviceTariff("s1", 700);
        auto d = driver(inputs(2021), keepingSeams());
        if (c.error) {
            try {
                costLoop(*d, costCursor(PaymentKind::Oms));
                // Reached only when the loop did not throw. It records the failure without ending
                // the test, so the checks below still run.
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            // Service s1 has a tariff of 700, so an empty result shows that the error came before
            // any service cost was stored.
            EXPECT_TRUE(rows("select * from operat where cost is not null").empty());
        } else {
            costLoop(*d, costCursor(PaymentKind::Oms));
        }
        EXPECT_EQ(history(), c.history);
        // The tariff is added anew for each case, so it is removed here to leave one row at a
        // time.
        exec("delete from usl_cost");
    }
}

// A stay without a level (no plan, or a standard code that cannot be read)
// starts no case and gets no candidate; only a missing plan is listed.
TEST_F(KsgGrouping, StaysWithoutALevelStartNoCase)
{
    addRule({.ksg = "k"});
    // The plan rows of the fixture have profile 40 only, so profile 41 leaves this stay without a
    // plan.
    Stay noPlan = stay2021(1);
    noPlan.profilBed = 41;
    // Discharged in 2019, when the level comes from the standard code, and X is not a code that
    // gives one.
    Stay unreadable = {.idIll = 2, .outStac = date(10, 2, 2019), .startd = date(31, 1, 2019),
                       .finish = date(10, 2, 2019), .kodMes = "X"};
    Stay digitLevel = {.idIll = 3, .outStac = date(11, 2, 2019), .startd = date(31, 1, 2019),
                       .finish = date(11, 2, 2019), .kodMes = "30000000001"};
    addStay(noPlan);
    addStay(unreadable);
    // The expected message has to be registered before the loop shows it; verify checks it
    // afterwards.
    ui.expectMessage("Не указан код МЭС ПЕТРОВ ИВАН ИВАНОВИЧ\nX");
    std::vector<std::string> finishedCases;
    auto seams = costing::KsgSeams::standard();
    // Records the case number and then hands over to the standard completion, so the loop behaves
    // as usual. The list is held by reference and has to outlive the driver.
    seams.finishCaseKsg = [&](costing::CostDriver& d) {
        finishedCases.push_back(std::to_string(d.state().ksgCaseId));
        costing::finishCaseKsg(d);
    };
    auto d = driver(inputs(2021), seams);
    costLoop(*d, costCursor(PaymentKind::Oms));
    ui.verify();
    EXPECT_TRUE(finishedCases.empty());
    EXPECT_TRUE(state.lmkbGroups.empty());
    EXPECT_TRUE(history().empty());
    // Two stays were skipped but one is listed: stay 11 lacks a plan, while stay 21 is reported
    // only through the message on the screen.
    ASSERT_EQ(state.zeroCostCases.size(), 1u);
    EXPECT_EQ(state.zeroCostCases[0].mtlId, 11);
    EXPECT_EQ(state.zeroCostCases[0].message, "На данный уровень нет плана.");

    // A level of 1 to 5 by the standard code names no column a database of
    // this dialect can have.
    addStay(digitLevel);
    // Stays 11 and 21 are still in the database, so the message about the code is expected a
    // second time.
    auto again = driver(inputs(2019));
    ui.expectMessage("Не указан код МЭС");
    try {
        costLoop(*again, costCursor(PaymentKind::Oms));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The error names the level in quotes, which shows that the code was read and the search
        // for its column is what failed.
        EXPECT_NE(std::string(e.what()).find("«1»"), std::string::npos) << e.what();
    }
}

// Calls the lookup from level to price column directly, without running the loop.
TEST_F(KsgGrouping, CostColumnOfALevel)
{
    // A second level column, whose name does not begin with UR, shows that the names come from the
    // table and not from a fixed list. It is committed before the driver is made.
    exec("alter table spr_ksg_cost add LEVEL_3A double precision");
    tr->commit();
    auto d = driver(inputs(2021));
    // Spaces around the level and the case of its letters do not matter, and the result is the
    // column name in capitals: " UR2 " and "ur2" both give UR2.
    for (const auto& [level, column] : {std::pair{"ur2", "UR2"}, {" UR2 ", "UR2"}, {"level_3a", "LEVEL_3A"}})
        EXPECT_EQ(d->ksgCostColumn(level), column) << level;
    // A level has to be the whole name of a level column. Other columns of the price table, such
    // as id, KSG, ts and DBEG, are refused, and so are a part of a name (ur) and a name with
    // something added (UR2;).
    for (const char* level : {"", " ", "ERR", "id", "KSG", "ts", "DBEG", "dend", "kz", "KZ2", "ur", "UR2;", "1"})
        EXPECT_THROW(d->ksgCostColumn(level), std::runtime_error) << level;
}

} // namespace
