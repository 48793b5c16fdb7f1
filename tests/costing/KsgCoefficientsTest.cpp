/*
 * Checks the KSG coefficient rules at three levels. Rules2021 prices single candidates through the
 * fixture's check() and compares cost, factors, calculation text and coefficient list in one
 * string. The next tests call single rules directly, with a table of inputs and answers for each:
 * polytrauma, the KOEFF search, antimicrobial drugs and finished schemes. The last three fill
 * stays, diagnoses and a grouping rule, call run(), and read what reached the calculation history,
 * the candidates or the mtl rows. One of them also limits how much of COP_KF a run may read.
 */
#include "KsgCoefficientsFixture.h"
#include "OtherRegistries.h"

using namespace quorin;
using namespace quorin::test;

namespace {

// The 2021 rules, one candidate each (base cost 10000, round-the-clock care,
// 10 days, discharged on 10.02.2021 unless the case says otherwise).
TEST_F(KsgCoefficients, Rules2021)
{
    // 101 is also the default result in price(), so the cases using this are short by their
    // countedDays of 2 or 3, not by the result.
    const Fields shortCase = {{"RSLT_CASE", 101}};
    // Returns a setup for check() to run later, so end is captured by value: the parameter is gone
    // by then. The drug starts on 01.01.2021, and an end on 05.01.2021 makes 5 days with both ends
    // counted.
    const auto drugs = [this](DateTime end) {
        return [this, end] { drug(1, "ЛИНЕЗОЛИД", date(1, 1, 2021), end); };
    };
    // Factors add up by their part above 1: copkf 1.3, APP_KD 2 and usl_koef 1.5 give
    // 1+0.3+0.2+0.5 = 2.0, which is cut to 1.8. copkf is first rounded to one decimal, so 1.25
    // becomes 1.3 and 1.44 becomes 1.4. The interruption factor multiplies instead: 10000*1.5*0.9
    // = 13500. The cost is rounded to kopecks, so 12345.67*0.9 = 11111.103 gives 11111.1. In the
    // list, t is the id of the KOEFF row, as 1051 for the first value of type 105, and is empty
    // when no row has the value.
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
             // OVLONG 2 stored here takes the place of the candidate's 0. With 0, the 80 days of
             // this case would bring in the time factor 1.5; the expected time1 shows that the
             // value of st29.007 was used.
             polytraumaCost(15000.5, 2, 1);
         }},
        {"polytrauma: not without the criterion",
         {.stay = {{"STAC_DIAG", "S20.0"}, {"DREANIM", "T79.4"}}, .candidate = {{"KOD_OBL", 7}}},
         "10000 kslp1 time1 u1 k p0 | 10000 | ",
         [this] {
             // Regions and cost are both in place, so the missing plt criterion is the one thing
             // that keeps the candidate at its own KSG and 10000.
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
    // Region 8 is needed but not enough: alone or with region 3 it gives false, with region 7, or
    // with 2 and 5 together, it gives true. Status 23 counts for the body regions. Status 22
    // counts for region 8 alone, so S01.0 with S10.0 and T80, both of status 22, leaves regions 2
    // and 8 and gives false.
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
        // The cases share stay 11, so diagnoses left from the previous case would add their
        // regions to this one.
        exec("delete from diags");
        for (const auto& [diag, status] : c.diags)
            addDiag(11, diag, static_cast<int>(status.toInt()));
        auto d = driver(inputs(2021));
        // A null pointer has to become an empty db::Value, the NULL that a stay without a
        // reanimation diagnosis has in DREANIM.
        const db::Value reanimation = c.reanimation ? db::Value(c.reanimation) : db::Value();
        // The stay exists as this row alone; its ID 11 is what leads to the diagnoses added above.
        const auto stay = makeRow({{"ID", 11}, {"STAC_DIAG", c.mainDiag}, {"DREANIM", reanimation}});
        EXPECT_EQ(costing::isPolytrauma(*d, stay), c.polytrauma);
    }
}

TEST_F(KsgCoefficients, FindKoeffId)
{
    // Removes the constructor's rows, so the ids 1 to 6 below are the whole table.
    exec("delete from koeff");
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (1, 40, 1.2, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (2, 40, 1.20000005, :d)", {{"d", date(1, 1, 2021)}});
    // The less exact value comes first and has the smaller id. A search that stopped at the first
    // close row would answer 3 for 1.2 instead of 4.
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (3, 41, 1.2000001, :d)", {{"d", date(1, 1, 2021)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (4, 41, 1.2, :d)", {{"d", date(1, 1, 2021)}});
    // Rows 5 and 6 have the same type and value and meet without a gap. Both ends of a period
    // belong to it: 31.03.2021 still finds 5, and 01.04.2021 finds 6. Their type is in vidir_npr,
    // so the search has to look at that column as well as npr.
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
    // Without a matching row the entry keeps its value and leaves the id empty, so the coefficient
    // still shows in the list.
    EXPECT_EQ(costing::kfEntry(*d, 40, date(10, 2, 2021), 1.25), "t=,k=1.25;");
    // In binary floating point 1.3 - 1 is 0.30000000000000004, so the text has to be rounded to
    // read 0.3 in the calculation.
    EXPECT_EQ(costing::coefficientText(1.3 - 1), "0.3");
    EXPECT_EQ(costing::coefficientText(0.6 - 1), "-0.4");
}

// Reserve antimicrobial drugs given 5 days or more.
TEST_F(KsgCoefficients, AntimicrobialTherapy)
{
    // The course starts on 01.03.2020 and both ends count, so an end on 05.03 is 5 days and one on
    // 04.03 is 4, which gives no factor (1.0). The discharge date picks the value: 1.4 up to
    // 31.12.2020, 1.5 from 01.01.2021. A drug pair needs both of its names, and letter case does
    // not matter, in Cyrillic too.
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
    // A new id for each case, because drug() stores a name once per id and would keep the first
    // case's name for the later ones.
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from lekar");
        drug(id++, c.drug, date(1, 3, 2020), c.end);
        // The inputs are for 2021 in all cases, so the 1.4 comes from the discharge date passed to
        // the call, not from the year of the run.
        auto d = driver(inputs(2021));
        EXPECT_EQ(costing::antimicrobialKoef(*d, 11, c.discharge), c.factor);
        // The drug was given in stay 11, so stay 12 must get no factor from it.
        EXPECT_EQ(costing::antimicrobialKoef(*d, 12, c.discharge), 1.0);
    }
}

TEST_F(KsgCoefficients, SchemeFinished)
{
    // Injections are summed over the stays: {1, 2} fulfils a plan of 3. A scheme without a plan or
    // without injections counts as finished. Counts have to be compared as numbers: as text, 9
    // would sort after 10 and pass a plan of 10, and 10 would sort before 8 and fail the plan
    // 1/8**.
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
        // mtl and stacion are emptied too, unlike in check(), so that case 1 can be added afresh
        // each time.
        for (const char* table : {"onco_medicals", "onco_uslug", "oncology", "spr_criteries", "mtl", "stacion"})
            exec(std::string("delete from ") + table);
        addStay(stay2021(1));
        if (c.plan)
            plan("sh1", c.plan);
        for (std::size_t i = 0; i < c.perStay.size(); ++i)
            injections(static_cast<int>(i) + 1, "sh1", c.perStay[i]);
        // Must not count towards sh1: with these 5 added, the case of 2 given out of 3 would look
        // finished. They also make the case without injections one that has injections of another
        // scheme.
        injections(3, "sh2", 5); // another scheme
        auto d = driver(inputs(2021));
        EXPECT_EQ(costing::isSchemeFinished(*d, 1, "sh1"), c.finished);
    }
    // Works on what the last case of the loop left: its injections and its single plan row. A plan
    // that does not start with a number must throw instead of passing as finished or unfinished.
    exec("update spr_criteries set plan_inj = 'x3'");
    auto d = driver(inputs(2021));
    EXPECT_THROW(costing::isSchemeFinished(*d, 1, "sh1"), std::invalid_argument);
}

// The factors reach the stay's candidates and the calculation history.
TEST_F(KsgCoefficients, FactorsOfAGroupedStay)
{
    Stay s = stay2021(1);
    // Has a third decimal on purpose: the candidate must carry 1500.56, rounded half up to
    // kopecks. Money keeps four decimals, so its raw value is 15005600.
    s.costSf = 1500.555;
    const int mtlId = addStay(s);
    addDiag(mtlId, "E11.9", 23);
    // 1.25 is rounded to 1.3 on the way, hence 0.3(cop) and 13000 below; the id 61 is the KOEFF
    // row of type 6 with the value 1.3.
    exec("insert into cop_kf (mkb, grp, kf, dbeg) values ('E11.9', 0, 1.25, :d)", {{"d", date(1, 1, 2019)}});
    addRule({.ksg = "k"});
    run(inputs(2021));
    const auto saved = rows("select * from mtl_calc_history");
    // Stops the test here if the history is empty, since the lines below index its first row.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["CALC_COMMENT"].toText(), "10000*(1+0.3(cop))");
    EXPECT_EQ(saved[0]["CALC_KF"].toText(), "t=61,k=1.3;");
    EXPECT_EQ(saved[0]["OCNCOST"].toDouble(), 13000);
    EXPECT_EQ(saved[0]["BASE_COST"].toDouble(), 10000);
    ASSERT_EQ(finished[1].size(), 1u);
    const auto& c = finished[1][0].candidates.at(0);
    EXPECT_EQ(c.kslp, 1.3);
    EXPECT_EQ(c.costSf, Money::fromRaw(15005600));
    // The candidate's comment has a prefix before the calculation text, while the history above
    // stores the calculation text alone.
    EXPECT_EQ(c.comment, "MKBG_0||10000*(1+0.3(cop))");
}

// Stays without services of their own get the accompanying-disease
// coefficient of their secondary diagnoses (by the code, or a group rule by
// its first three characters) from a question kept for the run: six stays of
// two questions read the coefficients twice at most, not six times, and a
// stay without secondary diagnoses reads none.
TEST_F(KsgCoefficients, StaysWithoutServicesAskTheirCoefficientsOncePerQuestion)
{
    const auto copKf = [this](const char* mkb, int grp, double kf) {
        exec("insert into cop_kf (mkb, grp, kf, dbeg) values (:m, :g, :k, :d)",
             {{"m", mkb}, {"g", grp}, {"k", kf}, {"d", date(1, 1, 2019)}});
    };
    copKf("E11.9", 0, 1.25);
    // A group row (grp 1) is matched by J11, the first three characters of the diagnosis J11.1.
    // The next row matches as well, and the two together must still give one price of 1+0.5, not
    // two prices or a doubled part.
    copKf("J11", 1, 1.5);
    copKf("J11.1", 1, 1.5); // the code itself too, at the same coefficient
    // These 30 rows match no diagnosis here; they make reading the table costly enough to notice.
    // With the three above there are 33, so two full reads are 66 rows, while one for each of the
    // six stays with diagnoses would be 198.
    for (int i = 10; i < 40; ++i)
        copKf(("K" + std::to_string(i) + ".0").c_str(), 0, 1.1);
    addRule({.ksg = "k"});
    for (int idIll = 1; idIll <= 7; ++idIll)
        addStay(stay2021(idIll));
    for (int idIll : {1, 2, 3, 4})
        addDiag(idIll * 10 + 1, "E11.9", 23);
    // Status 22 brings in the coefficient just as status 23 does. Case 7 gets no diagnosis and
    // stays at 10000.
    for (int idIll : {5, 6})
        addDiag(idIll * 10 + 1, "J11.1", 22);

    const auto reads = readsDuring(*connection, [&] { run(inputs(2021)); });
    std::vector<std::string> priced;
    for (const auto& row : rows("select id_mtl, calc_comment from mtl_calc_history order by id_mtl"))
        priced.push_back(row["id_mtl"].toText() + " " + row["calc_comment"].textOr(""));
    EXPECT_EQ(priced, (std::vector<std::string>{"11 10000*(1+0.3(cop))", "21 10000*(1+0.3(cop))",
                                                "31 10000*(1+0.3(cop))", "41 10000*(1+0.3(cop))",
                                                "51 10000*(1+0.5(cop))", "61 10000*(1+0.5(cop))", "71 10000"}));
    // Counted after the measured run, so this query does not add to the reads being checked.
    const auto copKfRows = rows("select count(*) n from cop_kf").at(0)["n"].toInt();
    // A table that was not read may be absent from the map, where at() would throw, so absence
    // counts as 0.
    EXPECT_LE(reads.count("COP_KF") ? reads.at("COP_KF") : 0, 2 * copKfRows);
}

// The service query itself gives the rows of a stay with services, of one
// with two coefficients (in its own order) and of two stays under one number.
TEST_F(KsgCoefficients, TheServiceQueryAnswersTheStaysItAloneCanOrder)
{
    // I10 gets two coefficients and E11.9 one. Stay 21, which has I10, must end with a single
    // history row priced at 1.5, the higher of the two.
    for (const auto& [mkb, kf] : {std::pair{"E11.9", 1.25}, {"I10", 1.25}, {"I10", 1.5}})
        exec("insert into cop_kf (mkb, grp, kf, dbeg) values (:m, 0, :k, :d)",
             {{"m", mkb}, {"k", kf}, {"d", date(1, 1, 2019)}});
    addRule({.ksg = "k"});
    addStay(stay2021(1));
    addService(1, 1, "A16.20.005", 0, 1, date(2, 2, 2021));
    addDiag(11, "E11.9", 23);
    addStay(stay2021(2));
    addDiag(21, "I10", 23);
    addStay(stay2021(3));
    addStay(stay2021(3, 2));
    // Gives stay 32 the number of stay 31, so case 3 has two stays under number 1. The diagnosis
    // goes to 31 alone, and its coefficient must not reach 32.
    exec("update mtl set nom_mtl = 1 where id = 32");
    addDiag(31, "E11.9", 23);

    run(inputs(2021));
    std::vector<std::string> priced;
    // Sorting by the text as well keeps the order fixed should a stay have several rows.
    for (const auto& row : rows("select id_mtl, calc_comment from mtl_calc_history order by id_mtl, calc_comment"))
        priced.push_back(row["id_mtl"].toText() + " " + row["calc_comment"].textOr(""));
    std::vector<std::string> written;
    for (const auto& row : rows("select id, ocncost, calc_comment from mtl order by id"))
        written.push_back(row["id"].toText() + " " + row["ocncost"].toText() + " " + row["calc_comment"].textOr(""));
    EXPECT_EQ(priced, (std::vector<std::string>{"11 10000*(1+0.3(cop))", "21 10000*(1+0.5(cop))",
                                                "31 10000*(1+0.3(cop))", "32 10000"}));
    // Stays 31 and 32 share a number, and the cheaper one is written with cost 0: 10000 is less
    // than 13000, as its comment records. The history still holds the plain calculation of 32, so
    // the zero is set after pricing and shows in mtl, not there.
    EXPECT_EQ(written, (std::vector<std::string>{"11 13000 MKBG_0||10000*(1+0.3(cop))",
                                                 "21 15000 MKBG_0||10000*(1+0.5(cop))",
                                                 "31 13000 MKBG_0||10000*(1+0.3(cop))",
                                                 "32 0 MKBG_0||10000; ZERO(10000<13000)"}));
}

} // namespace
