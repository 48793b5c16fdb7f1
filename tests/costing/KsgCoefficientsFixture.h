/*
 * Prices one KSG candidate against a test database and turns the result into a line of text that a
 * case can compare. The constructor fills koeff; check() then takes the cases in turn, empties the
 * tables a case may fill, runs its setup, and sends the result of price() through describe().
 * price() merges a case's changes into default stay, service and candidate rows, so a case lists
 * just what differs. The helpers for drugs and schemes write to stay 11 and case 1, the ids in
 * those default rows.
 */
#pragma once

// The KSG coefficients on a test database: the KOEFF rows of every factor and
// one candidate priced by the rules as a case meets them.

#include "KsgFixture.h"
#include "common/DateUtils.h"
#include "common/Rounding.h"
#include "costing/KsgLookups.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace quorin::test {

using costing::KsgVersion;
using Fields = std::vector<std::pair<std::string, db::Value>>;

// Each KOEFF type with its values; the row of the i-th value (from 1) has the
// id type × 10 + i. The region's own types (above 100) are in VIDIR_NPR.
const std::pair<int, std::vector<double>> kKoeffs[] = {
    {3, {1.2, 1.05}},     {6, {1.3, 1.5}},   {8, {1.5}},        {9, {1.5, 1.08333, 1.13333}},
    {10, {1.5}},          {12, {0.6}},       {13, {1.1}},       {14, {0.19}},
    {15, {1.4, 1.5}},     {16, {1.2, 1.05}}, {103, {0.5, 0.2}}, {104, {0.5, 0.2}},
    {105, {0.9}},         {106, {0.9}},      {113, {0.8, 0.5}}, {123, {0.8, 0.5}},
    {124, {1.1}},         {125, {0.5}},      {126, {0.8}},      {127, {1.5, 1.1}},
    {128, {0.5}},         {129, {0.7}},
};

class KsgCoefficients : public KsgDb {
protected:
    KsgCoefficients()
    {
        // i starts at 0, so the id adds 1: type 6 with {1.3, 1.5} gives row 61 for 1.3 and row 62
        // for 1.5, and the expected texts show these ids as t=61. A type fills one of the two
        // columns and leaves the other NULL.
        for (const auto& [type, values] : kKoeffs)
            for (std::size_t i = 0; i < values.size(); ++i)
                exec("insert into koeff (id, npr, vidir_npr, zkoeff, datebeg) values (:id, :npr, :vidir, :k, :d)",
                     {{"id", type * 10 + static_cast<int>(i) + 1},
                      {"npr", type < 100 ? std::optional(type) : std::nullopt},
                      {"vidir", type > 100 ? std::optional(type) : std::nullopt},
                      {"k", values[i]},
                      {"d", date(1, 1, 2018)}});
        // Names the cost column ur2, the same column of spr_ksg_cost that polytraumaCost() fills;
        // keep the two in step.
        state.mtlCostVals.UR_COST = "ur2";
    }

    // One candidate as the rules meet it: rows of the defaults below with the
    // case's changes.
    struct Pricing {
        KsgVersion version = KsgVersion::v2021;
        Fields stay{};
        Fields service{};
        Fields candidate{};
        int ts = 1;
        // 10 lies above the limit of 3 days for a short case, so a case is not short by its days
        // unless it lowers this.
        int countedDays = 10;
        std::optional<int> kd{}; // the counted days unless set
        std::vector<std::string> criteria{};
        std::string eco{}; // the stages GET_ECO_INFO gives
    };

    // Takes the defaults by value, so they can be altered here. A change whose name matches a
    // default replaces its value, another name becomes a new column, and of two changes to one
    // name the later wins.
    static db::Row row(Fields fields, const Fields& changes)
    {
        // Letter case is ignored because the rows mix spellings such as cost_sf and OUT_STAC; with
        // an exact match, a change named out_stac would add a second column beside the default.
        const auto same = [](const std::string& a, const std::string& b) {
            return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
        };
        for (const auto& [name, value] : changes) {
            const auto found = std::ranges::find_if(fields, [&](const auto& f) { return same(f.first, name); });
            if (found != fields.end())
                found->second = value;
            else
                fields.emplace_back(name, value);
        }
        std::vector<std::string> names;
        std::vector<db::Value> values;
        for (auto& [name, value] : fields) {
            names.push_back(name);
            values.push_back(value);
        }
        return db::Row(std::make_shared<db::Columns>(std::move(names)), std::move(values));
    }

    // The text is pasted between quotes into the DDL, so it must hold no apostrophe and at most
    // the 10 characters of the output parameter.
    void setEcoStages(const std::string& stages)
    {
        if (stages == ecoBody)
            return;
        exec("alter procedure GET_ECO_INFO (ID_ILL INTEGER) returns (ECO_STAGES_OUT VARCHAR(10)) as begin "
             "ECO_STAGES_OUT = '" + stages + "'; end");
        // The new body takes effect with the commit. ecoBody is set after it, so a statement that
        // throws leaves the old note in place.
        tr->commit();
        ecoBody = stages;
    }

    costing::KsgCandidatePrice price(const Pricing& p)
    {
        const bool v2021 = p.version == KsgVersion::v2021;
        const db::Row stay = row({{"ID", 11},
                                  {"ID_ILL", 1},
                                  {"OUT_STAC", v2021 ? date(10, 2, 2021) : date(15, 10, 2020)},
                                  {"STAC_DIAG", "I20.0"},
                                  {"DREANIM", nullptr},
                                  {"APP_KD", 0},
                                  {"INTENSIV", 0},
                                  {"cost_sf", nullptr},
                                  {"RSLT_CASE", 101},
                                  {"RSLT_MTL", 101},
                                  {"infect_main_diag", 0},
                                  {"infect_second_diag", 0},
                                  {"Is_kslp_ast", 0},
                                  {"Profil_bed", 40},
                                  {"IS_ASTENIA_KSG", 0},
                                  {"IS_COVID_19", 0},
                                  {"MTL_ONCO_STATUS", 0},
                                  {"Scheme_cnt_case", 0},
                                  {"MT_CNT_CASE", 0},
                                  {"XRay_cnt_case", 0},
                                  {"Oper_cnt_case", 0}},
                                 p.stay);
        const db::Row service = row({{"uslug", nullptr},
                                     {"type", nullptr},
                                     {"subtype", nullptr},
                                     {"profil_bed", 40},
                                     {"copkf", nullptr},
                                     {"usl_koef", 1.0},
                                     {"npr", nullptr}},
                                    p.service);
        const db::Row candidate = row({{"priority", 0},
                                       {"OVLONG", 0},
                                       {"OVSHORT", 0},
                                       {"IS_HIR_KSG", 0},
                                       {"COST", 10000.0},
                                       {"KSG_ID", "k"},
                                       {"USLUG", nullptr},
                                       {"CRITERIA_CODE", nullptr},
                                       {"KOD_OBL", nullptr},
                                       {"DOP_MKB", nullptr}},
                                      p.candidate);
        setEcoStages(p.eco);
        // Read from the merged row, so a case that moves OUT_STAC also moves the month bounds and
        // the year of the inputs: 31.01.2021 gives January 2021.
        const DateTime out = stay["OUT_STAC"].toDate();
        state.dischargeMonthStart = costing::monthStart(out);
        state.dischargeMonthEnd = common::monthEndDate(out);
        auto d = driver(inputs(out.year()));
        costing::KsgStayLookups lookups;
        // Filled before the call because priceKsgCandidate changes it in place: st02.004 with
        // service A16.20.005 goes in with priority 0 and comes out with 2.
        costing::KsgCandidatePrice price;
        // What the grouping reads from the candidate row.
        price.ksgId = candidate["KSG_ID"].toText();
        price.priority = static_cast<int>(candidate["priority"].toInt());
        price.ovlong = static_cast<int>(candidate["OVLONG"].toInt());
        price.surgical = candidate["IS_HIR_KSG"].toInt() == 1;
        price.baseCost = common::roundKopecksHalfUp(candidate["COST"].toMoney());
        // Kept apart from countedDays so that a case can reach the time factor alone: kd 71 with
        // 10 counted days gives 1.5 for time.
        const int kd = p.kd.value_or(p.countedDays);
        costing::priceKsgCandidate(
            *d, {p.version, stay, service, candidate, p.countedDays, kd, p.ts, p.criteria, lookups}, price);
        return price;
    }

    // cost, kslp, time and interruption factors, KSG and priority | the
    // calculation text | the coefficient list.
    static std::string describe(const costing::KsgCandidatePrice& p)
    {
        // The spaces and bars are part of what cases compare. With copkf 1.25 the whole text is:
        // 13000 kslp1.3 time1 u1 k p0 | 10000*(1+0.3(cop)) | t=61,k=1.3;
        return p.cost.toString() + " kslp" + costing::coefficientText(p.kslp) + " time" +
               costing::coefficientText(p.timeFactor) + " u" + costing::coefficientText(p.interruptFactor) + " " +
               p.ksgId + " p" + std::to_string(p.priority) + " | " + p.calcText + " | " + p.kfCom;
    }

    struct Case {
        const char* what;
        Pricing pricing;
        std::string expected;
        std::function<void()> setup = nullptr;
    };
    // stacion is not among the emptied tables, so a stay added by one case is still there for the
    // next, and koeff keeps the constructor's rows. Injections are deleted before the onco_uslug
    // and oncology rows they hang on.
    void check(const std::vector<Case>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            for (const char* table : {"lekar", "spr_lekar_trn", "onco_medicals", "onco_uslug", "oncology",
                                      "spr_criteries", "ksg16_politravm", "diags", "spr_ksg", "spr_ksg_cost"})
                exec(std::string("delete from ") + table);
            if (c.setup)
                c.setup();
            EXPECT_EQ(describe(price(c.pricing)), c.expected);
        }
    }

    // Drug-scheme injections of case 1: count on distinct days in stay nom.
    void injections(int nom, const std::string& scheme, int count)
    {
        // One id is the key of both the oncology and the onco_uslug row, which ties the injections
        // to the stay number. Stay 1 starts 100 days after 01.01.2021 and stay 2 starts 200 days
        // after, so the stays share no day while count is at most 100.
        const int onco = nextId++;
        exec("insert into oncology (id_onco, id_ill, nom_mtl) values (:id, 1, :nom)", {{"id", onco}, {"nom", nom}});
        exec("insert into onco_uslug (id_onc_usl, id_onco) values (:id, :id)", {{"id", onco}});
        for (int i = 0; i < count; ++i)
            exec("insert into onco_medicals (id_onc_usl, code_schem, date_inj) values (:id, :s, :d)",
                 {{"id", onco}, {"s", scheme}, {"d", date(1, 1, 2021).addDays(nom * 100 + i)}});
    }
    void plan(const std::string& scheme, const std::string& planInj)
    {
        exec("insert into spr_criteries (code, plan_inj, datebeg) values (:c, :p, :d)",
             {{"c", scheme}, {"p", planInj}, {"d", date(1, 1, 2019)}});
    }
    // Case 1 discharged on 10.02.2021, its scheme sh1 planned as given.
    void schemeCase(const std::string& planInj, std::vector<int> perStay)
    {
        // check() does not empty stacion, so a second scheme case in the same test finds the stay
        // already there.
        if (rows("select * from stacion where id_ill = 1").empty())
            addStay(stay2021(1));
        plan("sh1", planInj);
        for (std::size_t i = 0; i < perStay.size(); ++i)
            injections(static_cast<int>(i) + 1, "sh1", perStay[i]);
    }
    void drug(int id, const std::string& name, DateTime begin, DateTime end)
    {
        // The name is inserted once per id: a second call with the same id and another name keeps
        // the first name.
        if (rows("select * from spr_lekar_trn where id = :id", {{"id", id}}).empty())
            exec("insert into spr_lekar_trn (id, name_rus) values (:id, :n)", {{"id", id}, {"n", name}});
        exec("insert into lekar (mtl_id, tnn, dbeg, dend) values (11, :id, :b, :e)",
             {{"id", id}, {"b", begin}, {"e", end}});
    }
    // Polytrauma diagnoses: S01.0 region 2, S02.0 region 3, S10.0 region 5,
    // S20.0 region 7, T79.4 region 8 (reanimation).
    void polytraumaRegions()
    {
        // Each code has a comma on both sides, so one row can list several, as region 8 does with
        // T79.4 and T80.
        for (const auto& [mkb, region] : {std::pair{",S01.0,", 2}, {",S02.0,", 3}, {",S10.0,", 5}, {",S20.0,", 7},
                                          {",T79.4,T80,", 8}})
            exec("insert into ksg16_politravm (mkb, kod_obl) values (:m, :r)", {{"m", mkb}, {"r", region}});
    }
    void polytraumaCost(double cost, int ovlong = 1, int surgical = 1)
    {
        exec("insert into spr_ksg (ksg_id, ts, gr, ovlong, is_hir_ksg, dbeg) values ('st29.007', 1, 5, :o, :h, :d)",
             {{"o", ovlong}, {"h", surgical}, {"d", date(1, 1, 2019)}});
        exec("insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st29.007', 1, :d, :c)",
             {{"d", date(1, 1, 2019)}, {"c", cost}});
    }

    // Stages last written into GET_ECO_INFO by this object. It starts empty, so a case without
    // stages issues no DDL until another case has set some.
    std::string ecoBody;
};

} // namespace quorin::test
