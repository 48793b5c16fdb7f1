/*
 * Fills a test database with plan, level and price rows, and gives tests the helpers to add
 * grouping rules, run the costing loop and read its results back as text. A test first adds its
 * rules, tariffs and stays, then calls run, which builds a new driver over those rows. The
 * driver's case completion is wrapped, so a copy of the candidate lists lands in finished, and
 * describe turns that copy into lines. What the run stored in the database is read through
 * history.
 */
#pragma once

#include "CostingFixture.h"
#include "costing/Ksg.h"
#include "costing/KsgCoefficients.h"

#include <map>
#include <sstream>

namespace quorin::test {

// The KSG grouping on a test database: the level of care of profile 40 is
// "ur2" at hospitals 5 and 131 (every payment kind and hospital type, 2020
// and 2021), and SPR_KSG_COST has its cost column UR2.
class KsgDb : public CostingDb {
protected:
    KsgDb()
    {
        exec("alter table spr_ksg_cost add UR2 double precision");
        // The commit makes the new column part of the database before addRule writes prices to it.
        tr->commit();
        exec("insert into lpu (id, name, fed_lpu) values (131, 'ЛПУ 131', 0)");
        // Two hospitals, two values of oplat, two of ts and two years give 16 plan rows, with ids
        // 1 to 16 in loop order. They all have profile 40, so a stay of another profile, such as
        // 41, finds no plan among them.
        int id = 1;
        for (int lpu : {5, 131})
            for (int oplat : {1, 7})
                for (int ts : {1, 2})
                    for (int year : {2020, 2021})
                        exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) "
                             "values (:id, :lpu, :oplat, :ts, 40, :year, 10)",
                             {{"id", id++}, {"lpu", lpu}, {"oplat", oplat}, {"ts", ts}, {"year", year}});
        // Plan level 2 becomes the level "ur2", the name of the price column that addRule fills.
        // The row starts on 01.01.2020, so it does not cover discharges of 2019.
        exec("insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', :d)", {{"d", date(1, 1, 2020)}});
    }

    // A grouping rule, and its KSG when the KSG is new.
    struct Rule {
        std::string ksg{};
        // A condition left empty does not narrow the rule: {.ksg = "k"} alone fits a plain stay
        // without services.
        std::optional<std::string> mkb{};
        std::optional<std::string> uslug{};
        std::optional<std::string> criteria{};
        std::optional<int> los{};
        std::optional<int> vozr{};
        std::optional<int> pol{};
        std::optional<std::string> dopMkb{};
        std::optional<std::string> complicMkb{};
        std::optional<std::string> fractions{};
        int ts = 1;
        // The rule starts in 2019 and has no end by default, so it holds for the stays of both
        // 2020 and 2021.
        DateTime dbeg = date(1, 1, 2019);
        std::optional<DateTime> dend{};
        // The KSG.
        int gr = 5;
        int sgr = 0;
        int oplat = 1;
        // Either KSG codes between commas, such as ",stR,", which this KSG excludes, or "R", which
        // marks a KSG that such a list can drop.
        std::optional<std::string> recKsg{};
        // With no value the KSG gets no price row at all, while a value of 0 would still write
        // one.
        std::optional<double> cost = 10000;
    };

    // The KSG and its price are written once per code and ts, the grouping rule at each call. A
    // second rule for "k" with the same ts therefore adds another way to find it, and its gr, sgr,
    // oplat, recKsg and cost are ignored. To change those, set them in the first rule for the KSG.
    void addRule(const Rule& r)
    {
        if (rows("select * from spr_ksg where ksg_id = :k and ts = :ts", {{"k", r.ksg}, {"ts", r.ts}}).empty()) {
            exec("insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, rec_ksg, ovshort, ovlong, is_hir_ksg, dbeg) "
                 "values (:k, :ts, :gr, :sgr, :oplat, :rec, 0, 0, 0, :d)",
                 {{"k", r.ksg}, {"ts", r.ts}, {"gr", r.gr}, {"sgr", r.sgr}, {"oplat", r.oplat}, {"rec", r.recKsg},
                  {"d", date(1, 1, 2019)}});
            if (r.cost)
                exec("insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (:id, :k, :ts, :d, :cost)",
                     {{"id", nextId++}, {"k", r.ksg}, {"ts", r.ts}, {"d", date(1, 1, 2019)}, {"cost", r.cost}});
        }
        exec("insert into spr_ksg_group (id, ksg_id, ts, mkb, uslug, dop_mkb, complic_mkb, criteria_code, fractions, "
             "los, pol, vozr, dbeg, dend) values (:id, :k, :ts, :mkb, :uslug, :dop, :complic, :crit, :fr, :los, :pol, "
             ":vozr, :dbeg, :dend)",
             {{"id", nextId++}, {"k", r.ksg}, {"ts", r.ts}, {"mkb", r.mkb}, {"uslug", r.uslug}, {"dop", r.dopMkb},
              {"complic", r.complicMkb}, {"crit", r.criteria}, {"fr", r.fractions}, {"los", r.los}, {"pol", r.pol},
              {"vozr", r.vozr}, {"dbeg", r.dbeg}, {"dend", r.dend}});
    }
    // The order takes effect from the version of 2021: with ksgOrder 1, subgroups 2 and 1 pair,
    // while the version of 2019 leaves them apart.
    void groupKf(int gr, double kf, int ksgOrder = 0)
    {
        exec("insert into group_kf (grp, kf, ksg_order, dbeg) values (:gr, :kf, :ord, :d)",
             {{"gr", gr}, {"kf", kf}, {"ord", ksgOrder}, {"d", date(1, 1, 2019)}});
    }
    // A tariff belongs to one ts, so the day care cases pass 5 instead of the default.
    void serviceTariff(const std::string& code, double cost, int ts = 1)
    {
        exec("insert into usl_cost (id, uslug, ts, cost, dbeg) values (:id, :code, :ts, :cost, :d)",
             {{"id", nextId++}, {"code", code}, {"ts", ts}, {"cost", cost}, {"d", date(1, 1, 2019)}});
    }
    void addDiag(int mtlId, const std::string& diag, int status)
    {
        exec("insert into diags (mtl_id, diag, status) values (:m, :d, :s)", {{"m", mtlId}, {"d", diag}, {"s", status}});
    }

    // A stay of case idIll discharged on 10.02.2021 after 10 days.
    static Stay stay2021(int idIll, int nom = 1)
    {
        // From 31 January to 10 February is 10 days, the kd10 of the expected lists.
        return {.idIll = idIll, .nom = nom, .outStac = date(10, 2, 2021), .startd = date(31, 1, 2021),
                .finish = date(10, 2, 2021)};
    }
    // The same in 2020, grouped by the version of 2019.
    static Stay stay2020(int idIll, int nom = 1)
    {
        return {.idIll = idIll, .nom = nom, .outStac = date(10, 2, 2020), .startd = date(31, 1, 2020),
                .finish = date(10, 2, 2020)};
    }

    static costing::CostRunInputs inputs(int year, common::PaymentKind payKind = common::PaymentKind::Oms)
    {
        // The period is February of the given year, so the stays have to be discharged in that
        // year too: stay2021 goes with 2021, stay2020 with 2020.
        return {.payKind = payKind, .xmlExchange = true, .curLpuId = 5, .yearText = std::to_string(year), .month = 2,
                .periodStart = date(1, 2, year)};
    }

    // The standard grouping, with the case lists kept at each completion.
    costing::KsgSeams keepingSeams()
    {
        auto seams = costing::KsgSeams::standard();
        // The lists are copied before the standard completion runs, so nothing it does to the
        // state can alter the copy. A later completion of the same case replaces the earlier copy.
        // The lambda holds this, so a driver with these seams must not outlive the fixture.
        seams.finishCaseKsg = [this](costing::CostDriver& d) {
            finished[d.state().ksgCaseId] = d.state().lmkbGroups;
            costing::finishCaseKsg(d);
        };
        return seams;
    }
    void run(costing::CostRunInputs in)
    {
        auto d = driver(in, keepingSeams());
        costLoop(*d, costCursor(in.payKind));
    }

    // The KSG codes of MTL_CALC_HISTORY, in code order.
    std::vector<std::string> history()
    {
        // The rows come back by KSG code, not in the order they were found: "earlier@11" precedes
        // "later@11" even when "later" was visited first.
        std::vector<std::string> out;
        for (const auto& row : rows("select id_mtl, ksg_id from mtl_calc_history order by ksg_id, id_mtl"))
            out.push_back(row["ksg_id"].toText() + "@" + row["id_mtl"].toText());
        return out;
    }

    // The case lists as text: a line per group ("group I from 11") and one
    // per candidate.
    static std::vector<std::string> describe(const std::vector<costing::rLMKB>& groups)
    {
        std::vector<std::string> out;
        for (const auto& g : groups) {
            out.push_back("group " + g.diagLetter + " from " + std::to_string(g.firstMtlId));
            for (const auto& c : g.candidates) {
                std::ostringstream line;
                line << c.ksgId << "@" << c.mtlId << " gr" << c.gr << "/" << c.sgr << " link" << c.link << " pair"
                     << c.pairCost.toString() << " akf" << costing::coefficientText(c.appliedKf) << " cost"
                     << c.cost.toString() << " usl" << c.uslCostSum.toString() << " kd" << c.kd << " p"
                     << int(c.priority);
                // Brackets appear only when a coefficient was noted, so most expected lines go
                // straight from the priority to the comment.
                if (!c.kfCom.empty())
                    line << " [" << c.kfCom << "]";
                line << " " << c.comment;
                out.push_back(line.str());
            }
        }
        return out;
    }

    // By case id, the lists at the latest completion. Reading a case that never completed through
    // [] gives an empty list, not an error.
    std::map<int, std::vector<costing::rLMKB>> finished;
    // Shared by the price, rule and tariff rows: the first addRule of a priced KSG takes 1000 for
    // the price and 1001 for the rule.
    int nextId = 1000;
};

} // namespace quorin::test
