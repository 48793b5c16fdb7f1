#include "KsgFixture.h"
#include "common/DateUtils.h"
#include "common/Rounding.h"
#include "costing/KsgLookups.h"

#include <algorithm>
#include <cctype>

using namespace quorin;
using namespace quorin::test;

namespace {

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
        for (const auto& [type, values] : kKoeffs)
            for (std::size_t i = 0; i < values.size(); ++i)
                exec("insert into koeff (id, npr, vidir_npr, zkoeff, datebeg) values (:id, :npr, :vidir, :k, :d)",
                     {{"id", type * 10 + static_cast<int>(i) + 1},
                      {"npr", type < 100 ? std::optional(type) : std::nullopt},
                      {"vidir", type > 100 ? std::optional(type) : std::nullopt},
                      {"k", values[i]},
                      {"d", date(1, 1, 2018)}});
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
        int countedDays = 10;
        std::optional<int> kd{}; // the counted days unless set
        std::vector<std::string> criteria{};
        std::string eco{}; // the stages GET_ECO_INFO gives
    };

    static db::Row row(Fields fields, const Fields& changes)
    {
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

    void setEcoStages(const std::string& stages)
    {
        if (stages == ecoBody)
            return;
        exec("alter procedure GET_ECO_INFO (ID_ILL INTEGER) returns (ECO_STAGES_OUT VARCHAR(10)) as begin "
             "ECO_STAGES_OUT = '" + stages + "'; end");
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
        const DateTime out = stay["OUT_STAC"].toDate();
        state.dischargeMonthStart = costing::monthStart(out);
        state.dischargeMonthEnd = common::monthEndDate(out);
        auto d = driver(inputs(out.year()));
        costing::KsgStayLookups lookups;
        costing::KsgCandidatePrice price;
        // What the grouping reads from the candidate row.
        price.ksgId = candidate["KSG_ID"].toText();
        price.priority = static_cast<int>(candidate["priority"].toInt());
        price.ovlong = static_cast<int>(candidate["OVLONG"].toInt());
        price.surgical = candidate["IS_HIR_KSG"].toInt() == 1;
        price.baseCost = common::roundKopecksHalfUp(candidate["COST"].toMoney());
        const int kd = p.kd.value_or(p.countedDays);
        costing::priceKsgCandidate(
            *d, {p.version, stay, service, candidate, p.countedDays, kd, p.ts, p.criteria, lookups}, price);
        return price;
    }

    // cost, kslp, time and interruption factors, KSG and priority | the
    // calculation text | the coefficient list.
    static std::string describe(const costing::KsgCandidatePrice& p)
    {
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
        if (rows("select * from stacion where id_ill = 1").empty())
            addStay(stay2021(1));
        plan("sh1", planInj);
        for (std::size_t i = 0; i < perStay.size(); ++i)
            injections(static_cast<int>(i) + 1, "sh1", perStay[i]);
    }
    void drug(int id, const std::string& name, DateTime begin, DateTime end)
    {
        if (rows("select * from spr_lekar_trn where id = :id", {{"id", id}}).empty())
            exec("insert into spr_lekar_trn (id, name_rus) values (:id, :n)", {{"id", id}, {"n", name}});
        exec("insert into lekar (mtl_id, tnn, dbeg, dend) values (11, :id, :b, :e)",
             {{"id", id}, {"b", begin}, {"e", end}});
    }
    // Polytrauma diagnoses: S01.0 region 2, S02.0 region 3, S10.0 region 5,
    // S20.0 region 7, T79.4 region 8 (reanimation).
    void polytraumaRegions()
    {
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

    std::string ecoBody;
};

// The 2021 rules, one candidate each (base cost 10000, round-the-clock care,
// 10 days, discharged on 10.02.2021 unless the case says otherwise).
TEST_F(KsgCoefficients, Rules2021)
{
    const Fields shortCase = {{"RSLT_CASE", 101}};
    const auto drugs = [this](DateTime end) {
        return [this, end] { drug(1, "ЛИНЕЗОЛИД", date(1, 1, 2021), end); };
    };
    check({
        {"no factor", {}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"cop 1.25 gives 1.3", {.service = {{"copkf", 1.25}}},
         "13000 kslp1.3 time1 u1 k p0 | 10000*(1+0.3(cop)) | t=61,k=1.3;"},
        {"cop: not in day care", {.service = {{"copkf", 1.25}}, .ts = 5}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"cop, app and paired operations: 2.0 capped",
         {.stay = {{"APP_KD", 2}}, .service = {{"copkf", 1.3}, {"usl_koef", 1.5}, {"npr", 10}}},
         "18000 kslp1.8 time1 u1 k p0 | 10000*(1+0.3(cop)+0.2(app)+0.5(сочетанные и парные операции)) -> 10000 * "
         "1.8(MAX) | t=61,k=1.3;t=31,k=1.2;t=101,k=1.5;"},
        {"the same with time: capped, time shown above the cap",
         {.stay = {{"APP_KD", 2}}, .service = {{"copkf", 1.3}, {"usl_koef", 1.5}, {"npr", 10}}, .kd = 71},
         "18000 kslp1.8 time1.5 u1 k p0 | 10000*(1+0.5(time)+0.3(cop)+0.2(app)+0.5(сочетанные и парные операции)) -> "
         "10000 * (1.8(MAX)+0.5(time)) | t=91,k=1.5;t=61,k=1.3;t=31,k=1.2;t=101,k=1.5;"},
        {"paired operations: not in day care", {.service = {{"usl_koef", 1.5}, {"npr", 10}}, .ts = 5},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"time: KD above 70", {.kd = 71}, "15000 kslp1.5 time1.5 u1 k p0 | 10000*(1+0.5(time)) | t=91,k=1.5;"},
        {"time: not at 70 days", {.kd = 70}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"time: not with OVLONG 2", {.candidate = {{"OVLONG", 2}}, .kd = 80}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"app: 1.2", {.stay = {{"APP_KD", 1}}}, "12000 kslp1.2 time1 u1 k p0 | 10000*(1+0.2(app)) | t=31,k=1.2;"},
        {"app: not in day care", {.stay = {{"APP_KD", 1}}, .ts = 5}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"antimicrobial therapy of 5 days", {.stay = {{"infect_second_diag", 1}}},
         "15000 kslp1.5 time1 u1 k p0 | 10000*(1+0.5(Антимикр.терапия)) | t=152,k=1.5;", drugs(date(5, 1, 2021))},
        {"antimicrobial therapy: not without an infection", {}, "10000 kslp1 time1 u1 k p0 | 10000 | ",
         drugs(date(5, 1, 2021))},
        {"RSV", {.candidate = {{"KSG_ID", "st36.003"}, {"USLUG", "A25.30.035"}}},
         "12000 kslp1.2 time1 u1 st36.003 p0 | 10000*(1+0.2(Иммунизация против РСВ)) | t=161,k=1.2;"},
        {"RSV: another service", {.candidate = {{"KSG_ID", "st36.003"}, {"USLUG", "A25.30.036"}}},
         "10000 kslp1 time1 u1 st36.003 p0 | 10000 | "},
        {"priority 2: st02.004 with A16.20.005", {.candidate = {{"KSG_ID", "st02.004"}, {"USLUG", "A16.20.005"}}},
         "10000 kslp1 time1 u1 st02.004 p2 | 10000 | "},
        {"priority 2: the candidate's service of type 1, subtype 6 on bed profile 7",
         {.service = {{"uslug", "A16.1"}, {"type", 1}, {"subtype", 6}, {"profil_bed", 7}},
          .candidate = {{"USLUG", "A16.1"}, {"priority", 1}}},
         "10000 kslp1 time1 u1 k p2 | 10000 | "},
        {"no priority on bed profile 5",
         {.service = {{"uslug", "A16.1"}, {"type", 1}, {"subtype", 6}, {"profil_bed", 5}},
          .candidate = {{"USLUG", "A16.1"}, {"priority", 1}}},
         "10000 kslp1 time1 u1 k p1 | 10000 | "},
        {"priority 3: st02.003 with A16.20.023", {.candidate = {{"KSG_ID", "st02.003"}, {"USLUG", "A16.20.023"}}},
         "10000 kslp1 time1 u1 st02.003 p3 | 10000 | "},
        {"short surgical case", {.stay = shortCase, .candidate = {{"IS_HIR_KSG", 1}}, .countedDays = 2},
         "9000 kslp1 time1 u0.9 k p0 | 10000*0.9 <= (interrupted, KD <= 3, operational)  | t=1051,k=0.9;"},
        {"short surgical case in day care, base cost in kopecks",
         {.stay = shortCase, .candidate = {{"IS_HIR_KSG", 1}, {"COST", 12345.67}}, .ts = 5, .countedDays = 3},
         "11111.1 kslp1 time1 u0.9 k p0 | 12345.67*0.9 <= (interrupted, KD <= 3, operational)  | t=1061,k=0.9;"},
        {"short case in day care discharged on 31.01.2021", {.stay = {{"OUT_STAC", date(31, 1, 2021)}}, .ts = 5,
                                                             .countedDays = 2},
         "5000 kslp1 time1 u0.5 k p0 | 10000*0.5 <= (interrupted, KD <= 3, no_operation)  | t=1041,k=0.5;"},
        {"short case in day care discharged on 01.02.2021", {.stay = {{"OUT_STAC", date(1, 2, 2021)}}, .ts = 5,
                                                             .countedDays = 2},
         "2000 kslp1 time1 u0.2 k p0 | 10000*0.2 <= (interrupted, KD <= 3, no_operation)  | t=1042,k=0.2;"},
        {"short: not with OVSHORT 1 and a result outside the list",
         {.candidate = {{"OVSHORT", 1}}, .countedDays = 2}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"short: OVSHORT 1 with a result of the list",
         {.stay = {{"RSLT_CASE", 102}}, .candidate = {{"OVSHORT", 1}}, .countedDays = 2},
         "2000 kslp1 time1 u0.2 k p0 | 10000*0.2 <= (interrupted, KD <= 3, no_operation)  | t=1032,k=0.2;"},
        {"short case with a finished scheme", {.candidate = {{"CRITERIA_CODE", "sh1"}}, .countedDays = 2},
         "10000 kslp1 time1 u1 k p0 | 10000 | ", [this] { schemeCase("3", {3}); }},
        {"short case with an unfinished scheme", {.candidate = {{"CRITERIA_CODE", "sh1"}}, .countedDays = 2},
         "5000 kslp1 time1 u0.5 k p0 | 10000*0.5 <= (interrupted, KD <= 3, not_finished_scheme)  | t=1251,k=0.5;",
         [this] { schemeCase("3", {2}); }},
        {"short case in day care: the scheme does not count",
         {.candidate = {{"CRITERIA_CODE", "sh1"}}, .ts = 5, .countedDays = 2},
         "2000 kslp1 time1 u0.2 k p0 | 10000*0.2 <= (interrupted, KD <= 3, no_operation)  | t=1042,k=0.2;",
         [this] { schemeCase("3", {3}); }},
        {"interrupted by its result, surgical: paid whole",
         {.stay = {{"RSLT_CASE", 105}}, .candidate = {{"IS_HIR_KSG", 1}}}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"interrupted by its result", {.stay = {{"RSLT_CASE", 105}}},
         "5000 kslp1 time1 u0.5 k p0 | 10000*0.5 <= (interrupted, rslt=105, no_operation)  | t=1132,k=0.5;"},
        {"interrupted by its result in January, day care",
         {.stay = {{"RSLT_CASE", 207}, {"OUT_STAC", date(31, 1, 2021)}}, .ts = 5},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=207, no_operation)  | t=1231,k=0.8;"},
        {"interrupted by its result with an unfinished scheme",
         {.stay = {{"RSLT_CASE", 105}, {"RSLT_MTL", 104}}, .candidate = {{"CRITERIA_CODE", "sh1"}}},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=104, not_finished_scheme)  | "
         "t=1132,k=0.5;t=1261,k=0.8;",
         [this] { schemeCase("3", {1}); }},
        {"interrupted by its result with a finished scheme",
         {.stay = {{"RSLT_CASE", 105}}, .candidate = {{"CRITERIA_CODE", "sh1"}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | ",
         [this] { schemeCase("3", {3}); }},
        {"an interrupted case keeps its factors",
         {.stay = {{"APP_KD", 1}}, .service = {{"copkf", 1.3}}, .candidate = {{"IS_HIR_KSG", 1}}, .countedDays = 2},
         "13500 kslp1.5 time1 u0.9 k p0 | 10000*(1+0.3(cop)+0.2(app))*0.9 <= (interrupted, KD <= 3, operational)  | "
         "t=1051,k=0.9;t=61,k=1.3;t=31,k=1.2;"},
        {"polytrauma: st29.007 at its own cost, OVLONG and surgical flag",
         {.stay = {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}},
          .candidate = {{"KOD_OBL", 7}},
          .kd = 80,
          .criteria = {"it1", "plt"}},
         "15000.5 kslp1 time1 u1 st29.007 p0 | 15000.5 | ",
         [this] {
             polytraumaRegions();
             polytraumaCost(15000.5, 2, 1);
         }},
        {"polytrauma: not without the criterion",
         {.stay = {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}}, .candidate = {{"KOD_OBL", 7}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | ",
         [this] {
             polytraumaRegions();
             polytraumaCost(15000.5);
         }},
        {"polytrauma without a cost of st29.007",
         {.stay = {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}}, .candidate = {{"KOD_OBL", 7}, {"IS_HIR_KSG", 1}},
          .criteria = {"plt"}},
         "0 kslp1 time1 u1 st29.007 p0 | 0 | ", [this] { polytraumaRegions(); }},
        {"a value without a KOEFF row", {.service = {{"copkf", 1.44}}},
         "14000 kslp1.4 time1 u1 k p0 | 10000*(1+0.4(cop)) | t=,k=1.4;"},
    });
}

// Polytrauma by the body regions of the stay's diagnoses.
TEST_F(KsgCoefficients, PolytraumaRegions)
{
    polytraumaRegions();
    const struct {
        const char* what;
        const char* mainDiag;
        const char* reanimation;
        Fields diags; // diagnosis and status
        bool polytrauma;
    } cases[] = {
        {"3 and 8", "S02.0", "T79.4", {}, false},
        {"7 and 8", "S20.0", "T79.4", {}, true},
        {"7 and 8, the main diagnosis by its first five characters", "S20.01", "T79.4", {}, true},
        {"2, 5 and 8", "S01.0", "T79.4", {{"S10.0", 23}}, true},
        {"2 and 5 without 8", "S01.0", nullptr, {{"S10.0", 23}}, false},
        {"a complication counts for region 8 only", "S01.0", nullptr, {{"S10.0", 22}, {"T80", 22}}, false},
        {"7 and a complication of region 8", "S20.0", nullptr, {{"T80", 22}}, true},
        {"reanimation alone", "I20.0", "T79.4", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from diags");
        for (const auto& [diag, status] : c.diags)
            addDiag(11, diag, static_cast<int>(status.toInt()));
        auto d = driver(inputs(2021));
        const db::Value reanimation = c.reanimation ? db::Value(c.reanimation) : db::Value();
        const auto stay = makeRow({{"ID", 11}, {"STAC_DIAG", c.mainDiag}, {"DREANIM", reanimation}});
        EXPECT_EQ(costing::isPolytrauma(*d, stay), c.polytrauma);
    }
}

TEST_F(KsgCoefficients, FindKoeffId)
{
    exec("delete from koeff");
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (1, 40, 1.2, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (2, 40, 1.20000005, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (3, 41, 1.2000001, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (4, 41, 1.2, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, vidir_npr, zkoeff, datebeg, dateend) values (5, 42, 0.5, :b, :e)",
         {{"b", date(1, 1, 2021)}, {"e", date(31, 3, 2021)}});
    exec("insert into koeff (id, vidir_npr, zkoeff, datebeg) values (6, 42, 0.5, :b)", {{"b", date(1, 4, 2021)}});
    const struct {
        int type;
        double value;
        DateTime date;
        const char* id;
    } cases[] = {
        {40, 1.2, date(10, 2, 2021), "1"},
        {40, 1.20000005, date(10, 2, 2021), "2"},
        {40, 1.25, date(10, 2, 2021), ""},
        {41, 1.2, date(10, 2, 2021), "4"}, // the smaller difference wins over the earlier row
        {40, 1.2, date(31, 12, 2020), ""},
        {42, 0.5, date(31, 3, 2021), "5"},
        {42, 0.5, date(1, 4, 2021), "6"},
        {43, 1.2, date(10, 2, 2021), ""},
    };
    auto d = driver(inputs(2021));
    for (const auto& c : cases)
        EXPECT_EQ(costing::findKoeffId(*d, c.type, c.date, c.value), c.id) << c.type << " " << c.value;
    EXPECT_EQ(costing::kfEntry(*d, 40, date(10, 2, 2021), 1.25), "t=,k=1.25;");
    EXPECT_EQ(costing::coefficientText(1.3 - 1), "0.3");
    EXPECT_EQ(costing::coefficientText(0.6 - 1), "-0.4");
}

// Reserve antimicrobial drugs given 5 days or more.
TEST_F(KsgCoefficients, AntimicrobialTherapy)
{
    const struct {
        const char* what;
        const char* drug;
        DateTime end;
        DateTime discharge;
        double factor;
    } cases[] = {
        {"5 days", "Линезолид", date(5, 3, 2020), date(31, 12, 2020), 1.4},
        {"5 days, discharged in 2021", "Линезолид", date(5, 3, 2020), date(1, 1, 2021), 1.5},
        {"4 days", "Линезолид", date(4, 3, 2020), date(31, 12, 2020), 1.0},
        {"both names of a pair, in capitals", "ЦЕФТАЗИДИМ+АВИБАКТАМ", date(9, 3, 2020), date(1, 1, 2021), 1.5},
        {"one name of a pair", "Цефтазидим", date(9, 3, 2020), date(1, 1, 2021), 1.0},
        {"another drug", "Аспирин", date(9, 3, 2020), date(1, 1, 2021), 1.0},
    };
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from lekar");
        drug(id++, c.drug, date(1, 3, 2020), c.end);
        auto d = driver(inputs(2021));
        EXPECT_EQ(costing::antimicrobialKoef(*d, 11, c.discharge), c.factor);
        EXPECT_EQ(costing::antimicrobialKoef(*d, 12, c.discharge), 1.0);
    }
}

TEST_F(KsgCoefficients, SchemeFinished)
{
    const struct {
        const char* what;
        const char* plan; // nullptr: no row of the scheme in SPR_CRITERIES
        std::vector<int> perStay;
        bool finished;
    } cases[] = {
        {"plan 3, 2 given", "3", {2}, false},
        {"plan 3, 3 given over two stays", "3", {1, 2}, true},
        {"plan 10, 12 given", "10", {12}, true},
        {"plan 10, 9 given", "10", {9}, false},
        {"no plan", nullptr, {2}, true},
        {"no injection", "3", {}, true},
        {"plan 1/8**, given 1/8", "1/8**", {1, 8}, true},
        {"plan 1/8**, given 1", "1/8**", {1}, false},
        {"plan 1/8**, given 1/10", "1/8**", {1, 10}, true},
        {"plan 1/8**, given 1/7", "1/8**", {1, 7}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"onco_medicals", "onco_uslug", "oncology", "spr_criteries", "mtl", "stacion"})
            exec(std::string("delete from ") + table);
        addStay(stay2021(1));
        if (c.plan)
            plan("sh1", c.plan);
        for (std::size_t i = 0; i < c.perStay.size(); ++i)
            injections(static_cast<int>(i) + 1, "sh1", c.perStay[i]);
        injections(3, "sh2", 5); // another scheme
        auto d = driver(inputs(2021));
        EXPECT_EQ(costing::isSchemeFinished(*d, 1, "sh1"), c.finished);
    }
    exec("update spr_criteries set plan_inj = 'x3'");
    auto d = driver(inputs(2021));
    EXPECT_THROW(costing::isSchemeFinished(*d, 1, "sh1"), std::invalid_argument);
}

// The 2019 rules (discharged on 15.10.2020 unless the case says otherwise).
TEST_F(KsgCoefficients, Rules2019)
{
    const auto v2019 = KsgVersion::v2019;
    const Fields covid = {{"IS_COVID_19", 1}};
    const auto at = [](DateTime d, Fields more = {}) {
        more.emplace_back("OUT_STAC", d);
        return more;
    };
    const auto polytrauma = [this] {
        polytraumaRegions();
        polytraumaCost(20000);
    };
    check({
        {"no factor", {.version = v2019}, "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"time of 40 days over 30", {.version = v2019, .countedDays = 40},
         "10833.3 kslp1.08333 time1.08333 u1 k p0 | 10000*(1+0.08333(time)) | t=92,k=1.08333;"},
        {"time in intensive care", {.version = v2019, .stay = {{"INTENSIV", 1}}, .countedDays = 40},
         "11333.3 kslp1.13333 time1.13333 u1 k p0 | 10000*(1+0.13333(time)) | t=93,k=1.13333;"},
        {"time: OVLONG 1 sets the threshold at 45", {.version = v2019, .candidate = {{"OVLONG", 1}}, .countedDays = 45},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"time within the cap", {.version = v2019, .service = {{"copkf", 1.5}}, .countedDays = 40},
         "15833.3 kslp1.58333 time1.08333 u1 k p0 | 10000*(1+0.08333(time)+0.5(cop)) | t=92,k=1.08333;t=62,k=1.5;"},
        {"time above the cap: time − 1 unrounded there",
         {.version = v2019, .service = {{"copkf", 1.5}, {"usl_koef", 1.5}, {"npr", 10}}, .countedDays = 40},
         "18000 kslp1.8 time1.08333 u1 k p0 | 10000*(1+0.08333(time)+0.5(cop)+0.5(сочетанные и парные операции)) -> "
         "10000 * (1.8(MAX)+0.0833299999999999(time)) | t=92,k=1.08333;t=62,k=1.5;t=101,k=1.5;"},
        {"paired operations in day care", {.version = v2019, .service = {{"usl_koef", 1.5}, {"npr", 10}}, .ts = 5},
         "15000 kslp1.5 time1 u1 k p0 | 10000*(1+0.5(сочетанные и парные операции)) | t=101,k=1.5;"},
        {"lowering 0.5 for 5 days", {.version = v2019, .candidate = {{"KSG_ID", "st12.013.4"}}, .countedDays = 5},
         "5000 kslp0.5 time1 u1 st12.013.4 p0 | 10000*(1+-0.5(Понижмющий КСЛП для коротких случаев долечивания "
         "COVID-19)) | t=1281,k=0.5;"},
        {"lowering resets an interruption",
         {.version = v2019, .stay = {{"RSLT_CASE", 102}}, .candidate = {{"KSG_ID", "st12.013.4"}}, .ts = 5,
          .countedDays = 5},
         "5000 kslp0.5 time1 u1 st12.013.4 p0 | 10000*(1+-0.5(Понижмющий КСЛП для коротких случаев долечивания "
         "COVID-19)) | t=1231,k=0.8;t=1281,k=0.5;"},
        {"lowering 0.7 for 9 days", {.version = v2019, .candidate = {{"KSG_ID", "st12.013.4"}}, .countedDays = 9},
         "7000 kslp0.7 time1 u1 st12.013.4 p0 | 10000*(1+-0.3(Понижмющий КСЛП для коротких случаев долечивания "
         "COVID-19)) | t=1291,k=0.7;"},
        {"COVID before November 2020", {.version = v2019, .stay = covid, .candidate = {{"DOP_MKB", "J12.8"}}},
         "15000 kslp1.5 time1 u1 k p0 | 10000*(1+0.5(Случаи лечения пациентов с COVID – 19)) | t=1271,k=1.5;"},
        {"COVID from November 2020",
         {.version = v2019, .stay = at(date(15, 11, 2020), covid), .candidate = {{"DOP_MKB", "J12.8"}}},
         "11000 kslp1.1 time1 u1 k p0 | 10000*(1+0.1(Случаи лечения пациентов с COVID – 19)) | t=1272,k=1.1;"},
        {"COVID: not with the additional diagnosis U07",
         {.version = v2019, .stay = covid, .candidate = {{"DOP_MKB", "U07.1"}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"COVID: not before April 2020", {.version = v2019, .stay = at(date(31, 3, 2020), covid)},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"ECO 12: 0.6 and no short case", {.version = v2019, .countedDays = 2, .eco = "12"},
         "6000 kslp0.6 time1 u1 k p0 | 10000*(1+(-0.4 ЭКО (12))) | t=121,k=0.6;"},
        {"ECO 6", {.version = v2019, .eco = "6"},
         "1900 kslp0.19 time1 u1 k p0 | 10000*(1+(-0.81 ЭКО (6))) | t=141,k=0.19;"},
        {"ECO 1234: 1 and no short case", {.version = v2019, .countedDays = 2, .eco = "1234"},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"ECO 12345", {.version = v2019, .eco = "12345"},
         "11000 kslp1.1 time1 u1 k p0 | 10000*(1+(0.1 ЭКО (12345))) | t=131,k=1.1;"},
        {"short case without ECO", {.version = v2019, .countedDays = 2},
         "5000 kslp1 time1 u0.5 k p0 | 10000*0.5 <= (interrupted, KD <= 3, no_operation)  | t=1031,k=0.5;"},
        {"short surgical case with an unfinished scheme in day care before August 2019",
         {.version = v2019, .stay = at(date(15, 7, 2019)), .candidate = {{"IS_HIR_KSG", 1}, {"CRITERIA_CODE", "sh1"}},
          .ts = 5, .countedDays = 2},
         "5000 kslp1 time1 u0.5 k p0 | 10000*0.5 <= (interrupted, KD <= 3, not_finished_scheme)  | t=1251,k=0.5;",
         [this] { schemeCase("3", {2}); }},
        {"up to 31.01.2019: the stay's result 102",
         {.version = v2019, .stay = at(date(31, 1, 2019), {{"RSLT_MTL", 102}}), .ts = 5},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=102, no_operation)  | t=1231,k=0.8;"},
        {"up to 31.01.2019: not 103",
         {.version = v2019, .stay = at(date(31, 1, 2019), {{"RSLT_MTL", 103}}), .ts = 5},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"February to July 2019: the stay's result 103",
         {.version = v2019, .stay = at(date(1, 2, 2019), {{"RSLT_MTL", 103}, {"RSLT_CASE", 101}}), .ts = 5},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=103, no_operation)  | t=1231,k=0.8;"},
        {"August 2019: the case's result 103",
         {.version = v2019, .stay = at(date(31, 8, 2019), {{"RSLT_CASE", 103}, {"RSLT_MTL", 101}}), .ts = 5},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=101, no_operation)  | t=1231,k=0.8;"},
        {"August 2019: not the stay's result",
         {.version = v2019, .stay = at(date(1, 8, 2019), {{"RSLT_MTL", 103}}), .ts = 5},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"from September 2019: not 103",
         {.version = v2019, .stay = at(date(1, 9, 2019), {{"RSLT_CASE", 103}}), .ts = 5},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"from September 2019: 205",
         {.version = v2019, .stay = at(date(1, 9, 2019), {{"RSLT_CASE", 205}}), .ts = 5},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=101, no_operation)  | t=1231,k=0.8;"},
        {"interrupted by its result, round-the-clock: no change", {.version = v2019, .stay = {{"RSLT_CASE", 102}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"interrupted by its result, round-the-clock, unfinished scheme",
         {.version = v2019, .stay = {{"RSLT_CASE", 102}, {"RSLT_MTL", 102}}, .candidate = {{"CRITERIA_CODE", "sh1"}}},
         "8000 kslp1 time1 u0.8 k p0 | 10000*0.8 <= (interrupted, rslt=102, not_finished_scheme)  | t=1261,k=0.8;",
         [this] { schemeCase("3", {2}); }},
        {"onko: a scheme and an operation",
         {.version = v2019, .stay = {{"MTL_ONCO_STATUS", 1}, {"Scheme_cnt_case", 1}, {"Oper_cnt_case", 1}}},
         "15000 kslp1.5 time1 u1 k p0 | 10000*(1+0.5(onko)) | t=81,k=1.5;"},
        {"onko: one scheme alone", {.version = v2019, .stay = {{"MTL_ONCO_STATUS", 1}, {"Scheme_cnt_case", 1}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"astenia", {.version = v2019, .stay = {{"Is_kslp_ast", 1}, {"Profil_bed", 16}}},
         "11000 kslp1.1 time1 u1 k p0 | 10000*(1+0.1(astenia)) | t=1241,k=1.1;"},
        {"astenia: not for a KSG of astenia from September 2019",
         {.version = v2019, .stay = {{"Is_kslp_ast", 1}, {"Profil_bed", 16}, {"IS_ASTENIA_KSG", 1}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"astenia: not for st38.001 from August 2019",
         {.version = v2019, .stay = at(date(1, 8, 2019), {{"Is_kslp_ast", 1}, {"Profil_bed", 16}}),
          .candidate = {{"KSG_ID", "st38.001"}}},
         "10000 kslp1 time1 u1 st38.001 p0 | 10000 | "},
        {"cop in day care before August 2019",
         {.version = v2019, .stay = at(date(31, 7, 2019)), .service = {{"copkf", 1.3}}, .ts = 5},
         "13000 kslp1.3 time1 u1 k p0 | 10000*(1+0.3(cop)) | t=61,k=1.3;"},
        {"cop: not in day care from August 2019",
         {.version = v2019, .stay = at(date(1, 8, 2019)), .service = {{"copkf", 1.3}}, .ts = 5},
         "10000 kslp1 time1 u1 k p0 | 10000 | "},
        {"cop: not for polytrauma before March 2020",
         {.version = v2019,
          .stay = at(date(29, 2, 2020), {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}}),
          .service = {{"copkf", 1.3}},
          .candidate = {{"KOD_OBL", 7}}},
         "20000 kslp1 time1 u1 st29.007 p0 | 20000 | ", polytrauma},
        {"cop for polytrauma from March 2020",
         {.version = v2019,
          .stay = at(date(1, 3, 2020), {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}}),
          .service = {{"copkf", 1.3}},
          .candidate = {{"KOD_OBL", 7}}},
         "26000 kslp1.3 time1 u1 st29.007 p0 | 20000*(1+0.3(cop)) | t=61,k=1.3;", polytrauma},
        {"app 1.05", {.version = v2019, .stay = {{"APP_KD", 1}}},
         "10500 kslp1.05 time1 u1 k p0 | 10000*(1+0.05(app)) | t=32,k=1.05;"},
        {"app in day care before August 2019",
         {.version = v2019, .stay = at(date(31, 7, 2019), {{"APP_KD", 1}}), .ts = 5},
         "10500 kslp1.05 time1 u1 k p0 | 10000*(1+0.05(app)) | t=32,k=1.05;"},
        {"RSV 1.05", {.version = v2019, .candidate = {{"KSG_ID", "st36.003"}, {"USLUG", "A25.30.035"}}},
         "10500 kslp1.05 time1 u1 st36.003 p0 | 10000*(1+0.05(Иммунизация против РСВ)) | t=162,k=1.05;"},
        {"priority 3: st02.004 with A16.20.005",
         {.version = v2019, .candidate = {{"KSG_ID", "st02.004"}, {"USLUG", "A16.20.005"}}},
         "10000 kslp1 time1 u1 st02.004 p3 | 10000 | "},
        {"priority 2: a service of type 1, subtype 6 on any bed profile",
         {.version = v2019, .service = {{"uslug", "A16.1"}, {"type", 1}, {"subtype", 6}},
          .candidate = {{"USLUG", "A16.1"}}},
         "10000 kslp1 time1 u1 k p2 | 10000 | "},
        {"every factor, in the order of the text and the list",
         {.version = v2019,
          .stay = {{"APP_KD", 1}, {"MTL_ONCO_STATUS", 1}, {"Scheme_cnt_case", 2}, {"Is_kslp_ast", 1},
                   {"Profil_bed", 16}, {"infect_main_diag", 1}, {"IS_COVID_19", 1}},
          .service = {{"copkf", 1.5}, {"usl_koef", 1.5}, {"npr", 10}},
          .countedDays = 40,
          .eco = "12345"},
         "18000 kslp1.8 time1.08333 u1 k p0 | 10000*(1+0.08333(time)+0.5(cop)+0.05(app)+(0.1 ЭКО (12345))+0.5(onko)+"
         "0.1(astenia)+0.4(Антимикр.терапия)+0.5(сочетанные и парные операции)+0.5(Случаи лечения пациентов с COVID – "
         "19)) -> 10000 * (1.8(MAX)+0.0833299999999999(time)) | t=92,k=1.08333;t=62,k=1.5;t=32,k=1.05;t=81,k=1.5;"
         "t=131,k=1.1;"
         "t=1241,k=1.1;t=151,k=1.4;t=101,k=1.5;t=1271,k=1.5;",
         [this] { drug(1, "Меропенем", date(1, 10, 2020), date(10, 10, 2020)); }},
    });
    // A stage list that is no number.
    EXPECT_THROW(price({.version = v2019, .eco = "1-2"}), std::invalid_argument);
}

// The factors reach the stay's candidates and the calculation history.
TEST_F(KsgCoefficients, FactorsOfAGroupedStay)
{
    Stay s = stay2021(1);
    s.costSf = 1500.555;
    const int mtlId = addStay(s);
    addDiag(mtlId, "E11.9", 23);
    exec("insert into cop_kf (mkb, grp, kf, dbeg) values ('E11.9', 0, 1.25, :d)", {{"d", date(1, 1, 2019)}});
    addRule({.ksg = "k"});
    run(inputs(2021));
    const auto saved = rows("select * from mtl_calc_history");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["CALC_COMMENT"].toText(), "10000*(1+0.3(cop))");
    EXPECT_EQ(saved[0]["CALC_KF"].toText(), "t=61,k=1.3;");
    EXPECT_EQ(saved[0]["OCNCOST"].toDouble(), 13000);
    EXPECT_EQ(saved[0]["BASE_COST"].toDouble(), 10000);
    ASSERT_EQ(finished[1].size(), 1u);
    const auto& c = finished[1][0].candidates.at(0);
    EXPECT_EQ(c.kslp, 1.3);
    EXPECT_EQ(c.costSf, Money::fromRaw(15005600));
    EXPECT_EQ(c.comment, "MKBG_0||10000*(1+0.3(cop))");
}

} // namespace
