/*
 * Checks how the 2019 rules turn a base cost into a price: the coefficients and their cap, the
 * interruption factor, the priority and the explaining text. A table covers most of the ground:
 * each case changes a few fields of a stay, a service or a candidate and names the whole expected
 * line, so an unwanted side effect shows too. A second test runs the costing over stored stays,
 * because the table hands the fields in directly and would not notice one missing from the cost
 * cursor.
 */
#include "KsgCoefficientsFixture.h"

using namespace quorin;
using namespace quorin::test;

namespace {

// The 2019 rules (discharged on 15.10.2020 unless the case says otherwise).
TEST_F(KsgCoefficients, Rules2019)
{
    // The length of the stay works both ways. Days above a threshold raise the price: 40 days are
    // 10 over 30, and 10/30 * 0.25 gives 0.08333, in intensive care 10/30 * 0.4 gives 0.13333;
    // with OVLONG 1 even 45 days add nothing. A very short stay lowers it: 2 days give the factor
    // 0.5, hence 5000. A stay with ECO stages is spared that, so stages 12 over 2 days cost 10000
    // * 0.6 = 6000.
    const auto v2019 = KsgVersion::v2019;
    // The flag alone does not earn the coefficient. Discharge on 15.10.2020 gives 1.5 and on
    // 15.11.2020 1.1; on 31.03.2020, or with the additional diagnosis U07.1, it gives nothing.
    const Fields covid = {{"IS_COVID_19", 1}};
    // Many rules begin or end on a given discharge date, so cases stand on both sides of such a
    // day: cop in day care raises the price to 13000 on 31.07.2019 and leaves it at 10000 on
    // 01.08.2019. A change to a date rule has to keep both neighbours in view.
    const auto at = [](DateTime d, Fields more = {}) {
        more.emplace_back("OUT_STAC", d);
        // The date also decides which result interrupts a day care case. Up to 31.01.2019 the
        // stay's 102 does and its 103 does not; from February to July 2019 the stay's 103 does; in
        // August 2019 it is the case's 103; from September 2019 the case's 205 does and 103 no
        // longer. The factor is 0.8, so 10000 becomes 8000. Round the clock, result 102 changes
        // nothing unless a scheme is unfinished.
        return more;
    };
    // Setup for the cases that need polytrauma data in the database before pricing; other cases
    // add a scheme or a drug through a lambda in the same place.
    const auto polytrauma = [this] {
        polytraumaRegions();
        // The polytrauma KSG st29.007 then takes the place of k, with a base of 20000 instead of
        // 10000. On 29.02.2020 cop is not applied and the price stays 20000; on 01.03.2020 it is
        // 20000 * 1.3 = 26000.
        polytraumaCost(20000);
    };
    // An expected line holds the price, the joint coefficient as kslp, the time and interruption
    // factors, the KSG and the priority, then the text and the coefficient list. Coefficients add
    // up by their excess over 1: 0.08333 for time and 0.5 for cop make 1.58333, so 15833.3. The
    // sum is capped at 1.8, so the case with every factor costs 18000. The list can name a factor
    // that is not applied: lowering to 0.5 sets the interruption back to 1, so the price is 5000,
    // not 4000, yet 0.8 stays listed.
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

// The rules read the stay's intensive care, its days of a second operation,
// its oncology and its reanimation diagnosis off the cost cursor's row: each
// shows in the price of a stay priced through the cursor.
TEST_F(KsgCoefficients, TheRulesOf2019ReadTheStayOffTheCostCursor)
{
    // Case 1: 40 days in intensive care with a second operation's days, a
    // scheme and an operation of its oncology.
    Stay oncology = stay2020(1);
    oncology.startd = date(1, 1, 2020);
    oncology.stacDiag = "C34.1";
    addStay(oncology);
    // addStay does not take intensiv and app_kd, so they are set on its row afterwards; 11 is stay
    // 1 of case 1.
    exec("update mtl set intensiv = 1, app_kd = 2 where id = 11");
    exec("insert into oncology (id_onco, id_ill, nom_mtl, repn) values (1, 1, 1, 1)");
    // Each row's id equals its type. The scheme below hangs on row 2, which leaves row 1 to count
    // as the operation; one scheme alone would earn no onko coefficient.
    for (int type : {1, 2})
        exec("insert into onco_uslug (id_onc_usl, id_onco, id_u_type) values (:t, 1, :t)", {{"t", type}});
    exec("insert into onco_medicals (id_onc_usl, code_schem) values (2, 'sh0001')");
    addService(1, 1, "A16.20.005");
    // Case 2: a polytrauma by its main diagnosis (region 2), an accompanying
    // one (region 3) and its reanimation diagnosis (region 8).
    Stay trauma = stay2020(2);
    trauma.stacDiag = "S01.0";
    addStay(trauma);
    // The reanimation diagnosis is not among addStay's fields either; 21 is stay 1 of case 2.
    exec("update mtl set dreanim = 'T79.4' where id = 21");
    addDiag(21, "S02.0", 23);
    polytraumaRegions();
    polytraumaCost(20000);
    // Gives stay 11 a KSG to fall into: it comes out as k.
    addRule({.ksg = "k"});

    // One run prices both cases, each from the row the cursor gives for its stay.
    run(inputs(2020));
    std::vector<std::string> priced;
    // mtl_calc_history keeps the text and the list for each KSG considered, so a single row per
    // stay also shows that no second KSG was priced for it.
    for (const auto& row : rows("select id_mtl, ksg_id, calc_comment, calc_kf from mtl_calc_history order by id_mtl"))
        priced.push_back(row["id_mtl"].toText() + " " + row["ksg_id"].toText() + " | " +
                         row["calc_comment"].textOr("") + " | " + row["calc_kf"].textOr(""));
    // Each field leaves its mark on stay 11: intensive care turns 0.08333 into 0.13333 and 92 into
    // 93, app_kd adds 0.05 and the oncology 0.5. Together they make 1.68333, under the cap. Stay
    // 21 shows its diagnoses through the KSG alone: st29.007 at 20000 with no coefficient, so its
    // list is empty.
    EXPECT_EQ(priced, (std::vector<std::string>{
                          "11 k | 10000*(1+0.13333(time)+0.05(app)+0.5(onko)) | t=93,k=1.13333;t=32,k=1.05;t=81,k=1.5;",
                          "21 st29.007 | 20000 | "}));
}

} // namespace
