/*
 * Checks the end of a case's costing: which candidate KSG of each group is paid, what is written
 * for the stays that lose, and which rows reach mtl, mtl_kslp, mtl_calc_history and the case's
 * totals. Candidates are made by hand, so the grouping and pricing before this step take no part.
 * The test of whole cases loads them into state and calls finishCaseKsg; the others call
 * writeMtlCost, saveMtlKslp or saveCalcHistory directly. Results are read back from the database
 * as short text lines, so one comparison covers a whole case.
 */
#include "CostingFixture.h"
#include "OtherRegistries.h"
#include "costing/Ksg.h"

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;

namespace {

using Lines = std::vector<std::string>;
using costing::rGRP;
using Groups = std::vector<std::vector<rGRP>>;

// A candidate as the grouping leaves it: KSG ksg of the stay at this base
// cost, without factors, of the group's first letter.
rGRP cand(int stay, const char* ksg, double baseCost, int priority = 0, int kd = 10)
{
    rGRP c;
    c.gr = 5;
    c.mtlId = stay;
    c.ksgId = ksg;
    c.baseCost = Money::fromDouble(baseCost);
    // cost equals baseCost only because the factors below are 1. A test that changes kslp and
    // leaves cost alone relies on the completion working from baseCost and the factors, as 10000
    // paid at 16200 shows.
    c.cost = c.baseCost;
    c.kslp = c.timeFactor = c.interruptFactor = 1.0;
    c.kd = static_cast<std::int16_t>(kd);
    c.prOms = 1;
    c.urCost = "ur2";
    c.comment = "MKBG_0||" + c.baseCost.toString();
    c.priority = static_cast<std::uint8_t>(priority);
    return c;
}

rGRP linked(rGRP c, int link)
{
    // link is the partner's index within the same group, so a pair points both ways: 1 in
    // candidate 0 and 0 in candidate 1. When one of them is the choice, both are paid, 10000 +
    // 20000 = 30000. A link of -1 means no pair.
    c.link = static_cast<std::int16_t>(link);
    return c;
}

rGRP ofGroup(rGRP c, int group)
{
    // Only the text changes; the group a candidate competes in is decided by its place in Groups.
    c.comment = "MKBG_" + std::to_string(group) + "||" + c.baseCost.toString();
    return c;
}

// The candidate of a stay without a priced KSG.
rGRP zero(int stay, double services)
{
    // baseCost and cost are not set and count as zero in the comparison, hence the note ZERO(0<0);
    // what such a stay can still bring is its service sum.
    rGRP c;
    c.mtlId = stay;
    c.ksgId = "0";
    c.appliedKf = 0;
    c.uslCostSum = Money::fromDouble(services);
    c.kd = 10;
    c.prOms = 1;
    c.urCost = "ur2";
    c.comment = "Нулевая стоимость КСГ в случае. ";
    c.link = -1;
    return c;
}

std::string repeat(const char* character, int times)
{
    // The letter comes as a string because a Cyrillic one takes two bytes in UTF-8: times counts
    // letters, so 150 of them are 300 bytes.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += character;
    return out;
}

// Drives the completion on the stays of case 1 and reads the outcome back as text. The helpers
// need an order: the stays first, then a driver, then finish, then the readers.
class KsgCaseWriting : public CostingDb {
protected:
    std::unique_ptr<costing::CostDriver> driver2021(const std::string& year = "2021")
    {
        // Only yearText follows the argument. With "2014" the month and the period start stay in
        // February 2021, so a test changes the form of the update and nothing else.
        return driver({.payKind = PaymentKind::Oms, .xmlExchange = true, .curLpuId = 5, .yearText = year, .month = 2,
                       .periodStart = date(1, 2, 2021)});
    }

    // Stays 11 to 10 + n of case 1.
    void addStays(int n)
    {
        for (int nom = 1; nom <= n; ++nom)
            addStay({.idIll = 1, .nom = nom, .outStac = date(10, 2, 2021), .startd = date(1, 2, 2021),
                     .finish = date(10, 2, 2021)});
    }

    // Completes case 1 with these groups of candidates.
    void finish(costing::CostDriver& d, const Groups& groups)
    {
        state.startKsgCase(1);
        // Group 0 gets the letter I, group 1 the letter J. front() needs at least one candidate in
        // each group, and its stay is entered as the group's.
        for (std::size_t i = 0; i < groups.size(); ++i)
            state.lmkbGroups.push_back({std::string(1, static_cast<char>('I' + i)), groups[i].front().mtlId, groups[i]});
        costing::finishCaseKsg(d);
    }

    // The stays of case 1 as written: KSG, costs, days and comment.
    Lines written()
    {
        Lines out;
        for (const auto& m : rows("select * from mtl where id_ill = 1 order by id")) {
            // A null KSG shows as "?", while a null OCNCOSTPOMES shows as 0 and cannot be told
            // from a written zero.
            std::string line = m["ID"].toText() + " " + m["KSG_ID"].textOr("?") + " ocn" +
                               m["OCNCOST"].toMoney().toString() + " pomes" + m["OCNCOSTPOMES"].moneyOr(Money()).toString() +
                               " tarif" + m["TARIF"].toMoney().toString() + " kd" + m["KD"].toText();
            if (const auto kfCom = m["CALC_KF"].textOr(""); !kfCom.empty())
                line += " [" + kfCom + "]";
            out.push_back(line + " " + m["CALC_COMMENT"].textOr(""));
        }
        return out;
    }
    Lines kslp()
    {
        Lines out;
        // The table is read whole, so rows of other stays show too. Within a stay the larger value
        // comes first, whatever the order in the list: t=31,k=1.2;t=61,k=1.3; reads back as 61,
        // then 31.
        for (const auto& k : rows("select * from mtl_kslp order by mtl_id, koef_value desc"))
            out.push_back(k["MTL_ID"].toText() + " " + k["KOEF_ID"].toText() + " " + k["KOEF_VALUE"].toText());
        return out;
    }
    std::string caseTotals()
    {
        // kdmtl sums the days of the case's stays, and each stay counts once: with 10, 4 and 6
        // days it is 20, though stay 12 had two candidates.
        const db::Row s = stacion(1);
        return "kdmtl" + s["KDMTL"].toText() + " ocn" + s["OCNCOSTMTL"].toMoney().toString() + " mtl" +
               s["MTLCOSTMTL"].toMoney().toString() + " cop" + s["COPALLCOSTMTL"].toText();
    }
};

// The choice in each group of a case's stays and how every stay is written.
TEST_F(KsgCaseWriting, ChoiceAndWritingOfACase)
{
    const std::string longComment = repeat("ж", 180);
    const struct {
        const char* what;
        int stays;
        // Each inner list is one group with its own choice. Within a stay a higher priority wins
        // even at a lower cost. Between stays of equal priority the dearer one wins, and a tie
        // stays with the first. When stay 12 has taken the choice from stay 11 at 20000 and then
        // brings a preferred candidate, that one is measured against 20000 again: at 15000 the
        // choice returns to stay 11, at 22000 stay 12 keeps it.
        Groups groups;
        // The note tells how a stay lost. One whose choice was displaced by a later stay has the
        // priorities in it, ZERO(10000 (P-0) <20000 (P-0)); any other loser has the plain form,
        // ZERO(10000<10000).
        Lines mtl;
        std::string totals;
        Lines kslp{};
    } cases[] = {
        {"one letter, 10000 and 20000: the dearer stay is paid",
         2,
         {{cand(11, "a", 10000), cand(12, "b", 20000)}},
         {"11 a ocn0 pomes0 tarif0 kd10 MKBG_0||10000; ZERO(10000 (P-0) <20000 (P-0))",
          "12 b ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000"},
         "kdmtl20 ocn20000 mtl20000 cop0"},
        {"equal costs: the first stay keeps the choice",
         2,
         {{cand(11, "a", 10000), cand(12, "b", 10000)}},
         {"11 a ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000",
          "12 b ocn0 pomes0 tarif0 kd10 MKBG_0||10000; ZERO(10000<10000)"},
         "kdmtl20 ocn10000 mtl10000 cop0"},
        {"two candidates of one stay: priority 1 wins though cheaper",
         1,
         {{cand(11, "a", 20000, 0), cand(11, "b", 10000, 1)}},
         {"11 b ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000"},
         "kdmtl10 ocn10000 mtl10000 cop0"},
        {"two letters: each group pays its stay",
         2,
         {{cand(11, "a", 10000)}, {ofGroup(cand(12, "k", 15000), 1)}},
         {"11 a ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000",
          "12 k ocn15000 pomes15000 tarif15000 kd10 MKBG_1||15000"},
         "kdmtl20 ocn25000 mtl25000 cop0"},
        {"the group coefficient counts only against the cap of 1.8",
         2,
         [] {
             // The group coefficient decides only whether the cap applies. Here 1 + 0.5 + 0.4 =
             // 1.9 is above 1.8, so the price is 10000 * 1.8 * 0.9 = 16200. For the other stay 1 +
             // 0.3 + 0.4 = 1.7 is not, so it is 10000 * 1.3 * 0.9 = 11700, without the 1.4.
             rGRP above = cand(11, "a", 10000);
             above.kslp = 1.5;
             above.appliedKf = 1.4;
             above.interruptFactor = 0.9;
             rGRP below = ofGroup(cand(12, "k", 10000), 1);
             below.kslp = 1.3;
             below.appliedKf = 1.4;
             below.interruptFactor = 0.9;
             return Groups{{above}, {below}};
         }(),
         {"11 a ocn16200 pomes16200 tarif16200 kd10 MKBG_0||10000",
          "12 k ocn11700 pomes11700 tarif11700 kd10 MKBG_1||10000"},
         "kdmtl20 ocn27900 mtl27900 cop0"},
        {"a losing stay is paid by the largest service sum of its candidates",
         2,
         [] {
             // The 1500 comes from a2, while the KSG and the comment written are those of the
             // dearer candidate a. The service sum goes into ocn alone; pomes and tarif stay 0 for
             // a stay that lost.
             rGRP services = cand(11, "a2", 5000);
             services.uslCostSum = Money::fromRubles(1500);
             return Groups{{cand(11, "a", 10000), services, cand(12, "b", 20000)}};
         }(),
         {"11 a ocn1500 pomes0 tarif0 kd10 MKBG_0||10000; ZERO(10000 (P-0) <20000 (P-0))",
          "12 b ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000"},
         "kdmtl20 ocn21500 mtl21500 cop0"},
        {"comments are cut to 150 characters, a losing stay's note included",
         2,
         [&] {
             rGRP first = cand(11, "a", 20000);
             first.comment = longComment;
             rGRP second = cand(12, "b", 10000);
             // The limit applies after the note is added: 140 letters leave room for ten more
             // characters, "; ZERO(100".
             second.comment = repeat("ю", 140);
             return Groups{{first, second}};
         }(),
         {"11 a ocn20000 pomes20000 tarif20000 kd10 " + repeat("ж", 150),
          "12 b ocn0 pomes0 tarif0 kd10 " + repeat("ю", 140) + "; ZERO(100"},
         "kdmtl20 ocn20000 mtl20000 cop0"},
        {"a coefficient list of two entries, one without an id",
         1,
         [] {
             rGRP c = cand(11, "a", 10000);
             // An entry with nothing after t= is stored under id 0, and the list itself goes to
             // CALC_KF unchanged.
             c.kfCom = "t=77,k=1.2;t=,k=0.9;";
             return Groups{{c}};
         }(),
         {"11 a ocn10000 pomes10000 tarif10000 kd10 [t=77,k=1.2;t=,k=0.9;] MKBG_0||10000"},
         "kdmtl10 ocn10000 mtl10000 cop0",
         {"11 77 1.2", "11 0 0.9"}},
        {"three stays of one letter: each written once, the days summed",
         3,
         {{cand(11, "a", 30000, 0, 10), cand(12, "b", 10000, 0, 4), cand(12, "c", 12000, 0, 4),
           cand(13, "d", 5000, 0, 6)}},
         {"11 a ocn30000 pomes30000 tarif30000 kd10 MKBG_0||30000",
          "12 c ocn0 pomes0 tarif0 kd4 MKBG_0||12000; ZERO(12000<30000)",
          "13 d ocn0 pomes0 tarif0 kd6 MKBG_0||5000; ZERO(5000<30000)"},
         "kdmtl20 ocn30000 mtl30000 cop0"},
        {"a stay that took the choice gives it back for a preferred candidate cheaper than the earlier choice",
         2,
         {{cand(11, "a", 20000), cand(12, "b", 25000), cand(12, "c", 15000, 1)}},
         {"11 a ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000",
          "12 c ocn0 pomes0 tarif0 kd10 MKBG_0||15000; ZERO(15000<20000)"},
         "kdmtl20 ocn20000 mtl20000 cop0"},
        {"... and keeps it for one that costs no less",
         2,
         {{cand(11, "a", 20000), cand(12, "b", 25000), cand(12, "c", 22000, 1)}},
         {"11 a ocn0 pomes0 tarif0 kd10 MKBG_0||20000; ZERO(20000 (P-0) <25000 (P-0))",
          "12 c ocn22000 pomes22000 tarif22000 kd10 MKBG_0||22000"},
         "kdmtl20 ocn22000 mtl22000 cop0"},
        {"a paired candidate is paid with the choice",
         2,
         {{linked(cand(11, "a", 10000), 1), linked(cand(12, "b", 20000), 0)}},
         {"11 a ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000",
          "12 b ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000"},
         "kdmtl20 ocn30000 mtl30000 cop0"},
        {"the pair of a replaced choice loses with it once its stay is over",
         3,
         {{linked(cand(11, "x", 20000), 1), linked(cand(12, "y", 10000), 0), cand(13, "j", 30000)}},
         {"11 x ocn0 pomes0 tarif0 kd10 MKBG_0||20000; ZERO(20000 (P-0) <30000 (P-0))",
          "12 y ocn0 pomes0 tarif0 kd10 MKBG_0||10000; ZERO(10000<30000)",
          "13 j ocn30000 pomes30000 tarif30000 kd10 MKBG_0||30000"},
         "kdmtl30 ocn30000 mtl30000 cop0"},
        {"a KSG chosen in a pair does not take a later group's choice",
         4,
         {{linked(cand(11, "x", 20000), 1), linked(cand(12, "y", 10000), 0)},
          {ofGroup(cand(13, "k", 5000), 1), ofGroup(cand(14, "x", 30000), 1)}},
         {"11 x ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000",
          "12 y ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000",
          "13 k ocn5000 pomes5000 tarif5000 kd10 MKBG_1||5000",
          "14 x ocn0 pomes0 tarif0 kd10 MKBG_1||30000; ZERO(30000<5000)"},
         "kdmtl40 ocn35000 mtl35000 cop0"},
        {"... unless it was never paired",
         4,
         {{linked(cand(11, "x", 20000), 1), linked(cand(12, "y", 10000), 0)},
          {ofGroup(cand(13, "k", 5000), 1), linked(ofGroup(cand(14, "x", 30000), 1), -1)}},
         {"11 x ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000",
          "12 y ocn10000 pomes10000 tarif10000 kd10 MKBG_0||10000",
          "13 k ocn0 pomes0 tarif0 kd10 MKBG_1||5000; ZERO(5000 (P-0) <30000 (P-0))",
          "14 x ocn30000 pomes30000 tarif30000 kd10 MKBG_1||30000"},
         "kdmtl40 ocn60000 mtl60000 cop0"},
        {"the last stay's note weighs its cost by its group coefficient",
         2,
         [] {
             rGRP last = cand(12, "b", 10000.5);
             // 10000.5 * 1.15 = 11500.575, which the note shows unrounded. The stay still loses to
             // 20000, and its cost is written as 0.
             last.appliedKf = 1.15;
             return Groups{{cand(11, "a", 20000), last}};
         }(),
         {"11 a ocn20000 pomes20000 tarif20000 kd10 MKBG_0||20000",
          "12 b ocn0 pomes0 tarif0 kd10 MKBG_0||10000.5; ZERO(11500.575<20000)"},
         "kdmtl20 ocn20000 mtl20000 cop0"},
        {"a group without a priced KSG is paid by its services",
         2,
         {{zero(11, 700), zero(12, 300.55)}},
         {"11 0 ocn700 pomes0 tarif0 kd10 Нулевая стоимость КСГ в случае. ",
          "12 0 ocn300.55 pomes0 tarif0 kd10 Нулевая стоимость КСГ в случае. ; ZERO(0<0)"},
         "kdmtl20 ocn1000.55 mtl1000.55 cop0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases use the same ids from 11 on, and addStay keeps an existing case row, so all
        // four tables are cleared before the next one.
        for (const char* table : {"stacion", "mtl", "mtl_kslp", "mtl_calc_history"})
            exec(std::string("delete from ") + table);
        addStays(c.stays);
        auto d = driver2021();
        finish(*d, c.groups);
        EXPECT_EQ(written(), c.mtl);
        EXPECT_EQ(caseTotals(), c.totals);
        EXPECT_EQ(kslp(), c.kslp);
        EXPECT_FALSE(state.ksgPending);
        // The history is the grouping's: the completion adds nothing to it.
        EXPECT_TRUE(rows("select * from mtl_calc_history").empty());
    }
}

// Every column of the stay's update, in the full form and in the form of the
// year 2014, which leaves the comment, the coefficients and the base cost as
// they were.
TEST_F(KsgCaseWriting, WritesEveryColumnOfTheStay)
{
    addStays(1);
    rGRP c = cand(11, "st01.001", 10000, 0, 7);
    c.kslp = 1.2;
    c.cost = Money::fromRubles(12000);
    // OCNCOST is the price plus the services, 12000 + 1500.5 = 13500.5, while TARIF and
    // OCNCOSTPOMES hold the 12000 alone.
    c.uslCostSum = Money::fromDouble(1500.5);
    c.prOms = 2;
    c.urCost = "ur2";
    c.comment = "MKBG_0||10000*(1+0.2(app))";
    c.kfCom = "t=31,k=1.2;";
    c.costSf = Money::fromRubles(9999);
    using Columns = std::vector<std::pair<const char*, const char*>>;
    const Columns common = {
        {"KD", "7"},           {"KDFMTL", "7"},          {"KDOMS", "7"},           {"KDMES", "7"},
        {"KDSVMES", "7"},      {"KDNOT", "0"},           {"OCNCOST", "13500.5"},   {"DOPCOST", "0"},
        {"COP1COST", "0"},     {"COP2COST", "0"},        {"COP3COST", "0"},        {"PR_OMS", "2"},
        {"OCNCOSTPOMES", "12000"}, {"OCNCOSTSVMES", "0"}, {"COSTINTENSIV", "0"},   {"APP_COST", "0"},
        {"MOD_FFOMS_COST", "0"}, {"MOD_VIDIR_COST", "0"}, {"MOD_KD", "0"},         {"MOD_TRAIN_COST", "0"},
        {"KSG_ID", "st01.001"}, {"ONECH_COST", "0"},     {"UR_COST", "ur2"},       {"TARIF", "12000"},
    };
    const struct {
        const char* year;
        Columns own;
    } forms[] = {
        {"2021",
         {{"KF_COST", "null"}, {"CALC_COMMENT", "MKBG_0||10000*(1+0.2(app))"}, {"CALC_KF", "t=31,k=1.2;"},
          {"KSG_BASE_COST", "10000"}}},
        {"2014", {{"KF_COST", "9"}, {"CALC_COMMENT", "старый"}, {"CALC_KF", "t=1,k=1;"}, {"KSG_BASE_COST", "8"}}},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.year);
        // The first form overwrites these columns, so the starting values are set again before the
        // second; otherwise 2014 would find the comment and coefficients of 2021.
        exec("update mtl set kf_cost = 9, calc_comment = 'старый', calc_kf = 't=1,k=1;', ksg_base_cost = 8");
        auto d = driver2021(form.year);
        costing::writeMtlCost(*d, c);
        const db::Row m = mtl(11);
        for (const auto* columns : {&common, &form.own})
            for (const auto& [column, value] : *columns)
                EXPECT_EQ(m[column].isNull() ? "null" : m[column].toText(), value) << column;
        // mtl_kslp is filled in both forms, though 2014 leaves CALC_KF alone. A single row after
        // the second writing shows that the first one's was replaced.
        EXPECT_EQ(kslp(), (Lines{"11 31 1.2"}));
    }
}

// A stay written again keeps one set of coefficients: the new list replaces
// the old one, an empty list leaves none.
TEST_F(KsgCaseWriting, RepeatedWritingReplacesTheCoefficients)
{
    addStays(1);
    // One driver makes all four writings, so the rows to replace are those it wrote itself earlier
    // in the run.
    auto d = driver2021();
    rGRP c = cand(11, "a", 10000);
    for (const auto& [kfCom, expected] :
         {std::pair<const char*, Lines>{"t=31,k=1.2;t=61,k=1.3;", {"11 61 1.3", "11 31 1.2"}},
          {"t=31,k=1.2;t=61,k=1.3;", {"11 61 1.3", "11 31 1.2"}},
          {"t=91,k=1.5;", {"11 91 1.5"}},
          {"", {}}}) {
        c.kfCom = kfCom;
        costing::writeMtlCost(*d, c);
        EXPECT_EQ(kslp(), expected) << kfCom;
    }
}

// A stay's coefficient rows are deleted where it can have some: rows it had
// before the run are replaced, and a stay that never had any is written
// without a delete of them (the statement is not even prepared). Another
// stay's rows stay as they were.
TEST_F(KsgCaseWriting, CoefficientsAreDeletedOnlyWhereTheStayCanHaveSome)
{
    addStays(2);
    exec("insert into mtl_kslp (mtl_id, koef_id, koef_value) values (12, 5, 1.4)");
    exec("insert into mtl_kslp (mtl_id, koef_id, koef_value) values (99, 5, 1.4)");
    auto d = driver2021();
    rGRP c = cand(11, "a", 10000);
    costing::writeMtlCost(*d, c);
    // preparedPlans shows the statements prepared on the connection. The search is case-sensitive,
    // so its text has to match the spelling of the statement in the costing code.
    for (const auto& plan : preparedPlans(*connection))
        EXPECT_EQ(plan.sql.find("delete from MTL_KSLP"), std::string::npos);
    // Stay 12 has a row with 1.4 from before, so here the delete must run, leaving only 31 with
    // 1.2.
    c.mtlId = 12;
    c.kfCom = "t=31,k=1.2;";
    costing::writeMtlCost(*d, c);
    EXPECT_EQ(kslp(), (Lines{"12 31 1.2", "99 5 1.4"}));
}

// A KSG considered twice for a stay within one case is kept once; the next
// case starts a new list, so the same pair is kept again.
TEST_F(KsgCaseWriting, HistoryOncePerStayAndKsgOfACase)
{
    auto d = driver2021();
    const auto keep = [&](const char* ksg, double cost) {
        costing::saveCalcHistory(*d, 11, ksg, Money::fromDouble(cost), Money::fromRubles(10000), "t=31,k=1.2;",
                                 "MKBG_0||10000*1.2");
    };
    state.startKsgCase(1);
    keep("st01", 12000);
    // The same stay and KSG again: the first row stands at 12000, and 13000 is neither added nor
    // put over it.
    keep("st01", 13000);
    keep("st02", 9000);
    // The stay is still 11, so it is the start of a case, not another stay, that lets st01 in
    // again at 14000.
    state.startKsgCase(2);
    keep("st01", 14000);
    Lines history;
    for (const auto& h : rows("select * from mtl_calc_history order by ocncost"))
        history.push_back(h["ID_MTL"].toText() + " " + h["KSG_ID"].toText() + " " + h["BASE_COST"].toText() + " " +
                          h["OCNCOST"].toText() + " " + h["CALC_KF"].toText() + " " + h["CALC_COMMENT"].toText());
    EXPECT_EQ(history, (Lines{"11 st02 10000 9000 t=31,k=1.2; MKBG_0||10000*1.2",
                              "11 st01 10000 12000 t=31,k=1.2; MKBG_0||10000*1.2",
                              "11 st01 10000 14000 t=31,k=1.2; MKBG_0||10000*1.2"}));
}

// Entries of a coefficient list as MTL_KSLP keeps them; an id or value that
// is no number fails the writing.
TEST_F(KsgCaseWriting, CoefficientEntries)
{
    auto d = driver2021();
    const struct {
        // Entries end with a semicolon, their parts with a comma. A missing or empty k gives 0,
        // and an empty entry is passed over. In k=1,2 the comma ends the value, so 1 is kept and
        // the 2 is ignored. A number must be read to its end: 1.2.3 fails, and so does 1.5 as an
        // id, which has to be whole.
        const char* kfCom;
        Lines rows;
        bool fails = false;
    } cases[] = {
        {"t=31,k=1.2;", {"5 31 1.2"}},
        {"t=,k=0.5;", {"5 0 0.5"}},
        {"t=31;", {"5 31 0"}},
        {"t=31,k=;;t=4,k=-0.5;", {"5 31 0", "5 4 -0.5"}},
        {"t=1.5,k=1;", {}, true},
        {"t=31,k=1,2;", {"5 31 1"}},
        {"t=31,k=abc;", {}, true},
        {"t=31,k=1.2.3;", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kfCom);
        exec("delete from mtl_kslp");
        if (c.fails)
            EXPECT_THROW(costing::saveMtlKslp(*d, 5, c.kfCom), std::invalid_argument);
        else
            costing::saveMtlKslp(*d, 5, c.kfCom);
        // Checked after a failure too: a list that throws must have left no row behind.
        EXPECT_EQ(kslp(), c.rows);
    }
}

} // namespace
