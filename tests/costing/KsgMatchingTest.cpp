/*
 * Fills a database with stays and rules, runs the costing and reads from the history which rule
 * was found for which stay. An entry joins the rule's name and the stay's id, so "fit@11" is rule
 * "fit" found for stay 11, the first stay of case 1. One test tries the matching conditions one by
 * one with a rule on either side of each; the other puts two stays in one run, where an answer
 * kept for the first could leak to the second. Each case empties the tables, adds its rows and
 * then runs.
 */
#include "KsgFixture.h"

using namespace quorin;
using namespace quorin::test;

namespace {

class KsgMatching : public KsgDb {
protected:
    // The cases of a table all use the same ids (case 1, stay 11), so rows left by an earlier case
    // would mix with the new ones and change the history. A table that a new case fills has to be
    // listed here too.
    void reset(int lpu)
    {
        for (const char* table : {"stacion", "mtl", "operat", "diags", "oncology", "spr_ksg_group", "spr_ksg",
                                  "spr_ksg_cost", "mtl_calc_history"})
            exec(std::string("delete from ") + table);
        // There is no condition, so every row of reports gets the hospital and reset(131) turns
        // the next run into one for hospital 131.
        exec("update reports set lpu = :lpu", {{"lpu", lpu}});
    }
};

// Each row: one stay (10 days, discharged on 10.02.2021 unless it says
// otherwise, an adult man with the main diagnosis I20.0) and two rules, "fit"
// which the stay fits and "bad" which differs in one point. Every rule found
// leaves a history row, found or not through the acceptance.
TEST_F(KsgMatching, RulesThatFitAStay)
{
    // The birth date and the age in years are set independently, and the caller keeps them in
    // step. Both are needed: age groups 1, 2 and 3 all have 0 years here and differ by days alone
    // (20, 60 and 100).
    const auto child = [](int days, int years) {
        Stay s = stay2021(1);
        s.dr = s.startd.addDays(-days);
        s.vozrast = years;
        return s;
    };
    const auto with = [](auto change) {
        Stay s = stay2021(1);
        change(s);
        return s;
    };
    // Each pair of rules lies close on both sides of a limit. Three fractions fit fr01-05 but not
    // fr04-10. The validity rows show that a rule must cover the whole discharge month: for a
    // discharge on 10.02.2021 a start on 02.02 or an end on 27.02 is already refused, though the
    // discharge day itself is covered.
    const struct {
        const char* what;
        Stay stay;
        Rule fit;
        Rule bad;
        // Adds rows the stay itself does not hold, such as services and diagnoses; it is called
        // after the stay and the rules are in and before the run.
        std::function<void()> extra = nullptr;
        int lpu = 5;
    } cases[] = {
        {"main diagnosis: the code", stay2021(1), {.mkb = "I20.0"}, {.mkb = "I20.1"}},
        {"main diagnosis: the code without its mark", with([](Stay& s) { s.stacDiag = "I20.0+"; }),
         {.mkb = "I20.0"}, {.mkb = "I20.0+"}},
        {"main diagnosis: a range", stay2021(1), {.mkb = "I10-I25"}, {.mkb = "I21-I25"}},
        {"main diagnosis: a letter class", stay2021(1), {.mkb = "I*"}, {.mkb = "J*"}},
        {"criteria", with([](Stay& s) { s.criteries = "it1; plt"; }), {.criteria = "plt"}, {.criteria = "it2"}},
        {"fractions", stay2021(1), {.fractions = "fr01-05"}, {.fractions = "fr04-10"},
         [this] { exec("insert into oncology (id_ill, nom_mtl, fractions) values (1, 1, 3)"); }},
        {"length class of 10 days", stay2021(1), {.los = 2}, {.los = 3}},
        {"length class of 10 days, version 2019", stay2020(1), {.los = 0}, {.los = 2}},
        {"sex", with([](Stay& s) { s.pol = 2; }), {.pol = 2}, {.pol = 1}},
        {"age group 1: 20 days", child(20, 0), {.vozr = 1}, {.vozr = 2}},
        {"age group 1 in a rule of group 4", child(20, 0), {.vozr = 4}, {.vozr = 3}},
        {"age group 2: 60 days", child(60, 0), {.vozr = 2}, {.vozr = 1}},
        {"age group 3: 0 years, 100 days", child(100, 0), {.vozr = 3}, {.vozr = 2}},
        {"age group 4: 2 years", child(730, 2), {.vozr = 4}, {.vozr = 3}},
        {"age group 5: 10 years", child(3650, 10), {.vozr = 5}, {.vozr = 4}},
        {"age group 6: 18 years", child(6570, 18), {.vozr = 6}, {.vozr = 5}},
        {"service", stay2021(1), {.uslug = "A16.20.005"}, {.uslug = "A16.20.006"},
         [this] { addService(1, 1, "A16.20.005", 0, 1, date(2, 2, 2021)); }},
        {"accompanying diagnosis: not a complication", stay2021(1), {.dopMkb = "E10-E14"}, {.complicMkb = "E11.9"},
         [this] { addDiag(11, "E11.9", 23); }},
        {"complication", stay2021(1), {.complicMkb = "T81.0"}, {.complicMkb = "T81.1"},
         [this] { addDiag(11, "T81.0", 22); }},
        {"payment kind", stay2021(1), {.oplat = 1}, {.oplat = 7}},
        {"hospital 131: any payment kind, not another hospital type", stay2021(1), {.oplat = 7}, {.ts = 5}, nullptr,
         131},
        {"valid from the discharge month's first day", stay2021(1), {.dbeg = date(1, 2, 2021)},
         {.dbeg = date(2, 2, 2021)}},
        {"valid to the discharge month's last day", stay2021(1), {.dend = date(28, 2, 2021)},
         {.dend = date(27, 2, 2021)}},
    };
    for (const auto& c : cases) {
        reset(c.lpu);
        addStay(c.stay);
        // The table is constant, so the rule is copied and gets its name here.
        Rule fit = c.fit;
        fit.ksg = "fit";
        addRule(fit);
        Rule bad = c.bad;
        bad.ksg = "bad";
        addRule(bad);
        if (c.extra)
            c.extra();
        // The year follows the discharge, so the stays made by stay2020 run under the inputs of
        // their own year.
        run(inputs(c.stay.outStac.year()));
        // One comparison checks both rules: a missing "fit", an added "bad" or a rule recorded
        // twice would all change the list.
        EXPECT_EQ(history(), std::vector<std::string>{"fit@11"}) << c.what;
    }
}

// Two stays of one run alike but for one value the candidate query binds:
// the rules found for the first are kept for the run, and the second is
// answered by its own values (only the first fits).
TEST_F(KsgMatching, EachStayOfARunByItsOwnValues)
{
    const auto criteria = [](int idIll, const char* criteries) {
        Stay s = stay2021(idIll);
        s.criteries = criteries;
        return s;
    };
    // The second stay always shares something with the first, so a key that leaves out part of the
    // values would take them for equal. In the third row both have E11.9 and just the first has
    // T81.0; in the second row the code is the same and just its kind differs, 22 against 23.
    const struct {
        const char* what;
        Rule rule;
        Stay first;
        Stay second;
        std::function<void()> extra = nullptr;
    } cases[] = {
        {"an accompanying diagnosis", {.dopMkb = "E10-E14"}, stay2021(1), stay2021(2),
         [this] { addDiag(11, "E11.9", 23), addDiag(21, "J11.9", 23); }},
        {"the same code as a complication and as an accompanying diagnosis", {.complicMkb = "T81.0"}, stay2021(1),
         stay2021(2), [this] { addDiag(11, "T81.0", 22), addDiag(21, "T81.0", 23); }},
        {"a second diagnosis beside the same one", {.complicMkb = "T81.0"}, stay2021(1), stay2021(2),
         [this] { addDiag(11, "T81.0", 22), addDiag(11, "E11.9", 23), addDiag(21, "E11.9", 23); }},
        {"one criterion of two", {.criteria = "plt"}, criteria(1, "it1;plt"), criteria(2, "it1")},
        {"a service", {.uslug = "A16.20.005"}, stay2021(1), stay2021(2),
         [this] {
             addService(1, 1, "A16.20.005", 0, 1, date(2, 2, 2021));
             addService(2, 1, "A16.20.006", 0, 1, date(2, 2, 2021));
         }},
    };
    for (const auto& c : cases) {
        reset(5);
        addStay(c.first);
        addStay(c.second);
        Rule fit = c.rule;
        fit.ksg = "fit";
        addRule(fit);
        if (c.extra)
            c.extra();
        run(inputs(2021));
        // If the rules kept for the first stay were reused, "fit@21" would follow in the list.
        EXPECT_EQ(history(), std::vector<std::string>{"fit@11"}) << c.what;
    }
}

} // namespace
