// The budget cost run over registries written straight into the database:
// bed days of round-the-clock stays, the cost of day-care stays over their
// licensed working days, the service stays of hospital 25, the standards a
// stay is costed by, and the tariff column of the hospital.
#include "BudgetCostFixture.h"
#include "budget/BudgetCost.h"

#include <functional>

using namespace quorin;
using namespace quorin::test;
using common::StacType;

namespace {

// What the cost run wrote into a stay and its case.
struct Written {
    // The order must match the column list in readBack(), because the two are compared as plain
    // vectors.
    std::vector<std::int64_t> days; // KD, KDFMTL, KDOMS, KDMES, KDNOT, KDGUZO
    double ocncost = 0;
    std::int64_t prOms = 20;
    std::int64_t kdmtl = 0;
    std::int64_t kdf = 9; // as loaded, unless the service pass clears it
};

// Reads the stay and its case back and checks the columns that must agree with each other. It fits
// a case of a single stay, since it expects the case's cost totals to equal the cost of that stay.
Written readBack(BudgetCostDb& f, int stayId, int idIll)
{
    const db::Row m = f.rows("select * from mtl where id = :id", {{"id", stayId}}).at(0);
    const db::Row s = f.rows("select * from stacion where id_ill = :id", {{"id", idIll}}).at(0);
    Written w;
    // A null column becomes -1, so a column the run never wrote cannot pass for an expected 0.
    for (const char* column : {"KD", "KDFMTL", "KDOMS", "KDMES", "KDNOT", "KDGUZO"})
        w.days.push_back(m[column].intOr(-1));
    w.ocncost = m["OCNCOST"].doubleOr(-1);
    EXPECT_EQ(m["OCNCOSTPOMES"].doubleOr(-1), w.ocncost);
    // These columns must be written as zeros; one left null would read as -1 and fail.
    for (const char* zero : {"KDSVMES", "DOPCOST", "COP1COST", "COP2COST", "COP3COST", "OCNCOSTSVMES"})
        EXPECT_EQ(m[zero].doubleOr(-1), 0) << zero;
    w.prOms = m["PR_OMS"].intOr(-1);
    w.kdmtl = s["KDMTL"].intOr(-1);
    w.kdf = s["KDF"].intOr(-1);
    EXPECT_EQ(s["OCNCOSTMTL"].doubleOr(-1), w.ocncost);
    EXPECT_EQ(s["MTLCOSTMTL"].doubleOr(-1), w.ocncost);
    EXPECT_EQ(s["COPALLCOSTMTL"].doubleOr(-1), 0);
    return w;
}

// Takes the inputs from the fixture's request, so registry() must have set the current registry
// and hospital() the hospital row before this is called. The fixture's constructor already stores
// hospital 7.
budget::BudgetCostInputs inputsOf(const BudgetCostDb& f)
{
    const db::Row& hospital = *f.request.hospital;
    return {f.run.exchange.curRepn, f.request.curLpuId, f.request.stacType, f.request.dPS, f.request.dPP,
            hospital["UROV"].toText(), hospital["GS"].toText(), "ГБ"};
}

// The cost run over the fixture's registry, and the act totals it added to.
budget::BudgetTotals costRun(BudgetCostDb& f)
{
    budget::BudgetTotals totals;
    budget::budgetCostRun(*f.tr, f.ui, inputsOf(f), totals);
    return totals;
}

// One case (id 1) with one stay (id 11) of the registry of the run.
void oneStay(BudgetCostDb& f, StacType type, DateTime in, DateTime out, StaySpec stay = {})
{
    // The type has to be set before registry(), which writes it into REPORTS, and registry()
    // before addCase(), which files the case under the current registry.
    f.request.stacType = type;
    f.registry(1);
    stay.id = 11;
    // The 9 goes into KDF as a marker: a run that leaves the column alone keeps it, and the
    // service pass turns it into 0.
    f.addCase(1, in, out, {stay}, 9);
}

StaySpec stayOf(DateTime start, DateTime finish)
{
    StaySpec s;
    s.startd = start;
    s.finish = finish;
    return s;
}

// The day-care standard "m1" of the tests: tariff 1000, the norm given.
void dayCare(BudgetCostDb& f, DateTime in, DateTime out, int srok, StaySpec stay)
{
    // The standard is inserted here, so a caller that needs other versions of "m1" calls oneStay()
    // directly. The licence is left to the caller, as several cases depend on when it begins or on
    // its absence.
    f.mes("m1", srok, 1000);
    oneStay(f, StacType::DayPolyclinic, in, out, stay);
}

} // namespace

// Each case arranges one stay in a database of its own. The written days follow the column order
// of readBack(), then come the cost, the bed code, the case's days and, where it differs from the
// loaded 9, KDF.
TEST(BudgetCostRun, EachKindOfStayIsWrittenWithItsDaysAndCost)
{
    struct Case {
        const char* name;
        std::function<void(BudgetCostDb&)> arrange;
        Written written;
        double total = 0;
        int intensiveDays = 0;
    };
    // The holidays on 10 and 11 January leave two payable days, the 9th and the 12th, so the cost
    // is 2 × 1000 / 10 = 200 at all three hospitals. They differ in KDFMTL and KDMTL alone: 3 at
    // hospitals 24 and 25, 2 at hospital 27.
    const auto january2009 = [](int lpu) {
        return [lpu](BudgetCostDb& f) {
            f.setPeriod(1, 2009);
            // The hospital must be set before the licence and the registry, because both are
            // written for the current hospital id.
            f.hospital(lpu, "Г", "");
            f.holidays({day(10, 1, 2009), day(11, 1, 2009)});
            f.licence(20, day(1, 1, 2000));
            dayCare(f, day(9, 1, 2009), day(12, 1, 2009), 10, stayOf(day(9, 1, 2009), day(12, 1, 2009)));
        };
    };
    // Five days without holidays. With a norm of 10 all are paid: 5 × 1000 / 10 = 500. With a norm
    // of 3 payment stops at the norm: 3 × 1000 / 3 = 1000, and the other 2 days go to KDNOT.
    const auto march2015 = [](int srok) {
        return [srok](BudgetCostDb& f) {
            f.setPeriod(3, 2015);
            f.licence(20, day(1, 1, 2015));
            dayCare(f, day(2, 3, 2015), day(6, 3, 2015), srok, stayOf(day(2, 3, 2015), day(6, 3, 2015)));
        };
    };
    const std::vector<Case> cases = {
        {"round the clock, admitted and discharged the same day",
         [](BudgetCostDb& f) {
             // A stay without a night is still written with 2 bed days. As in the other
             // round-the-clock cases with a standard, the tariff of 1000 leads to no cost.
             f.mes("m1", 10, 1000);
             oneStay(f, StacType::RoundTheClock, day(10), day(10), stayOf(day(10), day(10)));
         },
         {{0, 2, 0, 0, 0, 0}, 0, 20, 2}},
        {"round the clock, four nights",
         [](BudgetCostDb& f) {
             f.mes("m1", 10, 1000);
             oneStay(f, StacType::RoundTheClock, day(1), day(5));
         },
         {{0, 4, 0, 0, 0, 0}, 0, 20, 4}},
        {"round the clock, four nights ending in death",
         [](BudgetCostDb& f) {
             f.mes("m1", 10, 1000);
             // The start carries an hour, so only 3 days and 14 hours pass until the finish, yet 5
             // days are expected. The same dates give 4 in the case above, which has neither the
             // hour nor outcome 8.
             auto stay = stayOf(DateTime::fromDateTime(2021, 3, 1, 10, 0, 0), day(5));
             stay.ishod = 8;
             oneStay(f, StacType::RoundTheClock, day(1), day(5), stay);
         },
         {{0, 5, 0, 0, 0, 0}, 0, 20, 5}},
        {"round the clock without a standard (code \"0\")",
         [](BudgetCostDb& f) {
             auto stay = stayOf(day(1), day(5));
             // Code "0" still gets its 4 days written in the stay, but they are not added to the
             // case's KDMTL, which becomes 0.
             stay.kodMes = "0";
             oneStay(f, StacType::RoundTheClock, day(1), day(5), stay);
         },
         {{0, 4, 0, 0, 0, 0}, 0, 20, 0}},
        {"round the clock, intensive care 5 days over a norm of 3",
         [](BudgetCostDb& f) {
             f.mes("m1", 10, 1000);
             // The intensive-care norm caps the days added to the act total: 5 days against a norm
             // of 3 count as 3. The stay's own bed days remain 4.
             f.exec("insert into mes_it (kod, datefrom, srok) values ('it1', :d, 3)", {{"d", day(1, 1, 2000)}});
             auto stay = stayOf(day(1), day(5));
             stay.intensiv = 5;
             stay.kodMesIt = "it1";
             oneStay(f, StacType::RoundTheClock, day(1), day(5), stay);
         },
         {{0, 4, 0, 0, 0, 0}, 0, 20, 4},
         0,
         3},
        {"day care over 11.01.2009 at hospital 24", january2009(24), {{2, 3, 2, 2, 0, 2}, 200, 20, 3}, 200},
        {"day care over 11.01.2009 at hospital 25", january2009(25), {{2, 3, 2, 2, 0, 2}, 200, 20, 3}, 200},
        {"day care over 11.01.2009 at hospital 27", january2009(27), {{2, 2, 2, 2, 0, 2}, 200, 20, 2}, 200},
        {"day care 02.03-06.03.2015, norm 10", march2015(10), {{5, 5, 5, 5, 0, 5}, 500, 20, 5}, 500},
        {"day care 02.03-06.03.2015, norm 3", march2015(3), {{5, 5, 3, 3, 2, 5}, 1000, 20, 5}, 1000},
        {"day care: unlicensed first days with their holidays, a licensed holiday, the norm passed",
         [](BudgetCostDb& f) {
             // Of the 12 dates, 1 to 7 March are unlicensed and use up 7 days of the norm,
             // holidays included. The licensed holiday on the 8th is skipped. The 9th to the 11th
             // fill the norm and are paid, 3 × 100 = 300, and the 12th is over it. So KDNOT is 7 +
             // 1 = 8 and KD is 11, while KDFMTL leaves out all three holidays and is 9.
             f.holidays({day(6), day(7), day(8)});
             f.licence(20, day(8));
             dayCare(f, day(1), day(12), 10, stayOf(day(1), day(12)));
         },
         {{11, 9, 3, 3, 8, 11}, 300, 20, 9},
         300},
        {"day care with a norm of 0",
         [](BudgetCostDb& f) {
             f.licence(20, day(1, 1, 2021));
             // A norm of 0 must not end up as a divisor. The stay keeps its 5 days in KDFMTL and
             // everything else is 0, the same result as for a stay without a licence.
             dayCare(f, day(1), day(5), 0, stayOf(day(1), day(5)));
         },
         {{0, 5, 0, 0, 0, 0}, 0, 20, 0}},
        {"day care without a licence",
         [](BudgetCostDb& f) { dayCare(f, day(1), day(5), 10, stayOf(day(1), day(5))); },
         {{0, 5, 0, 0, 0, 0}, 0, 20, 0}},
        {"day care of bed code 36 begun the month before",
         [](BudgetCostDb& f) {
             // Bed profile 12 is mapped to bed code 36, and the licence is given for the code, not
             // for the profile. KDFMTL covers the whole stay, 7 days of February and 5 of March,
             // but the paid days start with the period: 5 × 100 = 500.
             f.exec("insert into lst_koiki (tip, oms, datebeg) values (12, 36, :d)", {{"d", day(1, 1, 2000)}});
             f.licence(36, day(1, 1, 2021));
             auto stay = stayOf(day(22, 2), day(5));
             stay.profile = 12;
             stay.prOms = 36;
             dayCare(f, day(22, 2), day(5), 10, stay);
         },
         {{5, 12, 5, 5, 0, 5}, 500, 36, 5},
         500},
        {"day care of bed code 20 walks from the admission",
         [](BudgetCostDb& f) {
             f.licence(20, day(1, 1, 2021));
             // The admission on 26 February is earlier than the stay's start on 1 March. The paid
             // days are counted from the admission, 3 + 5 = 8, which gives 800, while KDFMTL keeps
             // to the stay's own 5 days.
             dayCare(f, day(26, 2), day(5), 10, stayOf(day(1), day(5)));
         },
         {{8, 5, 8, 8, 0, 8}, 800, 20, 5},
         800},
        {"day care ending in death takes the standard of the discharge day",
         [](BudgetCostDb& f) {
             f.licence(20, day(1, 1, 2021));
             // Two versions of "m1" meet at the end of March. The stay ends on 5 March but the
             // case on 2 April, so the later tariff applies: 5 × 2000 / 10 = 1000, where the
             // earlier one would give 500.
             f.mes("m1", 10, 1000, day(1, 1, 2000), day(31, 3, 2021));
             f.mes("m1", 10, 2000, day(1, 4, 2021));
             auto stay = stayOf(day(1), day(5));
             stay.resLechen = 6;
             oneStay(f, StacType::DayPolyclinic, day(1), day(2, 4), stay);
         },
         {{5, 5, 5, 5, 0, 5}, 1000, 20, 5},
         1000},
        {"hospital 25: a case of services only",
         [](BudgetCostDb& f) {
             f.hospital(25, "Г", "");
             auto stay = stayOf(day(1), day(5));
             // Together with the empty standard code this makes a stay paid by its services. It
             // gets a cost even though it is round the clock, no days are written, and KDF is
             // cleared.
             stay.vidmtl = 1;
             stay.kodMes = "";
             oneStay(f, StacType::RoundTheClock, day(1), day(5), stay);
             for (const auto& [kod, kolvo] : std::vector<std::pair<const char*, int>>{{"A01", 2}, {"B02", 1}, {"C03", 3}})
                 f.exec("insert into mtlusl (id_ill, repn, nom_mtl, uslug, kolvo) values (1, 1, 1, :kod, :kolvo)",
                        {{"kod", kod}, {"kolvo", kolvo}});
             const auto tariff = [&f](const char* kod, double cost, std::optional<int> stage) {
                 f.exec("insert into lst_usl (kod, cost, stage, date_beg) values (:kod, :cost, :stage, :b)",
                        {{"kod", kod}, {"cost", cost}, {"stage", stage}, {"b", day(1, 1, 2021)}});
             };
             // A tariff with no stage or with stage 0 is used and the one of stage 1 is passed
             // over: 2 × 150.5 + 1 × 99.25 = 400.25. C03 has no tariff and adds nothing.
             tariff("A01", 150.5, std::nullopt);
             tariff("A01", 999, 1); // another stage
             tariff("B02", 99.25, 0);
         },
         {{0, 0, 0, 0, 0, 0}, 400.25, 20, 0, 0},
         400.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetCostDb f;
        c.arrange(f);
        const budget::BudgetTotals totals = costRun(f);
        // The ids are the ones oneStay() gives to its stay and case.
        const Written w = readBack(f, 11, 1);
        EXPECT_EQ(w.days, c.written.days);
        EXPECT_EQ(w.ocncost, c.written.ocncost);
        EXPECT_EQ(w.prOms, c.written.prOms);
        EXPECT_EQ(w.kdmtl, c.written.kdmtl);
        EXPECT_EQ(w.kdf, c.written.kdf);
        EXPECT_EQ(totals.budgetComputedTotal, Money::fromDouble(c.total));
        EXPECT_EQ(totals.budgetIntensiveDays, c.intensiveDays);
    }
}

TEST(BudgetCostRun, TheCaseTotalsAddUpTheStaysOfEachCase)
{
    BudgetCostDb f;
    f.request.stacType = StacType::DayPolyclinic;
    f.registry(1);
    f.licence(20, day(1, 1, 2021));
    // The norm applies to each stay afresh. The stays of case 1 cost 2 × 1000 / 3 = 666.6667 and 3
    // × 1000 / 3 = 1000, together 1666.6667; case 2 costs another 666.6667.
    f.mes("m1", 3, 1000);
    // Each stay walks from its case's admission: 01.03-02.03 gives 2 paid
    // days, 01.03-04.03 3 paid and 1 unpaid; two days each by the day rule.
    auto first = stayOf(day(1), day(2));
    first.id = 11;
    auto second = stayOf(day(3), day(4));
    second.id = 12;
    second.nomMtl = 2;
    f.addCase(1, day(1), day(4), {first, second});
    auto other = stayOf(day(3), day(4));
    other.id = 21;
    f.addCase(2, day(3), day(4), {other});
    const budget::BudgetTotals totals = costRun(f);
    const auto cases = f.rows("select id_ill, kdmtl, ocncostmtl from stacion order by id_ill");
    EXPECT_EQ(cases[0]["KDMTL"].toInt(), 4);
    EXPECT_EQ(cases[0]["OCNCOSTMTL"].toDouble(), 1666.6667);
    EXPECT_EQ(cases[1]["KDMTL"].toInt(), 2);
    EXPECT_EQ(cases[1]["OCNCOSTMTL"].toDouble(), 666.6667);
    EXPECT_EQ(f.rows("select kdnot from mtl where id = 12")[0]["KDNOT"].toInt(), 1);
    // The total adds amounts already rounded to four places, 1666.6667 + 666.6667, so it ends in
    // 4, where rounding the exact sum once would give 2333.3333.
    EXPECT_EQ(totals.budgetComputedTotal, Money::fromDouble(2333.3334));
}

TEST(BudgetCostRun, OnlyAStandardOfThePeriodBringsAStayIntoTheCostRun)
{
    struct Case {
        const char* name;
        DateTime from;
        std::optional<DateTime> to;
        bool costed;
    };
    // The period is March 2021, set by the fixture. An open standard has to begin by the first of
    // the month, so 2 March is too late. The accepted dated ones begin on 1 March or end on 31
    // March; the one for the whole year does neither.
    const Case cases[] = {
        {"open since before the month", day(1, 1, 2000), std::nullopt, true},
        {"ending with the month", day(1, 1, 2000), day(31), true},
        {"beginning with the month", day(1), day(31, 12, 2021), true},
        {"the whole year", day(1, 1, 2021), day(31, 12, 2021), false},
        {"ending within the month", day(1, 1, 2000), day(20), false},
        {"beginning within the month", day(2), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetCostDb f;
        f.mes("m1", 10, 1000, c.from, c.to);
        oneStay(f, StacType::RoundTheClock, day(1), day(5));
        // A stay whose code the loader left empty has no standard at all.
        auto unknown = stayOf(day(1), day(5));
        unknown.id = 21;
        unknown.kodMes = "";
        f.addCase(2, day(1), day(5), {unknown});
        costRun(f);
        const auto stays = f.rows("select id, kd, kdfmtl from mtl order by id");
        // A stay outside the cost run keeps null here, not 0, so the comparison tells a skipped
        // stay from one with no days.
        EXPECT_EQ(stays[0]["KDFMTL"].optInt(), c.costed ? std::optional<std::int64_t>(4) : std::nullopt);
        EXPECT_TRUE(stays[1]["KD"].isNull());
    }
}

TEST(BudgetCostRun, TheHospitalsLevelAndKindPickTheTariffColumn)
{
    struct Column {
        const char* urov;
        const char* gs;
        const char* column;
    };
    // An empty kind counts as "g" and spaces around the kind are ignored, but case matters: "G"
    // matches no column, and neither does the unknown level "X".
    const Column columns[] = {{"Г", "", "COSTTOWNGB"}, {"Г", "g", "COSTTOWNGB"}, {"Г", "s", "COSTTOWNSB"},
                              {"Р", "h", "COSTRAYONHB"}, {"К", "", "COSTOBLGB"}, {"К", " s ", "COSTOBLSB"},
                              {"X", "s", nullptr},        {"Г", "G", nullptr}};
    for (const Column& c : columns)
        EXPECT_EQ(budget::budgetTariffColumn(c.urov, c.gs), c.column ? std::optional<std::string>(c.column) : std::nullopt)
            << c.urov << c.gs;

    struct Run {
        const char* urov;
        const char* gs;
        std::optional<double> cost; // none: the run stops
        StacType type = StacType::DayPolyclinic;
    };
    // The stay has 5 days against a norm of 10, so the cost is half the tariff. The second column
    // holds 1100 and gives 550, the seventh holds 1600 and gives 800.
    const Run runs[] = {{"Г", "s", 1100 / 2.0},
                        {"К", "", 1600 / 2.0},
                        {"X", "s", std::nullopt},
                        {"Г", "G", std::nullopt},
                        {"X", "s", 0, StacType::RoundTheClock}}; // no tariff read
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.urov) + "/" + r.gs);
        BudgetCostDb f;
        f.hospital(8, r.urov, r.gs);
        f.licence(20, day(1, 1, 2021));
        std::string names, values;
        // Every column gets a different tariff, from 1000 to 1800, so the resulting cost shows
        // which one was read. The fixture's mes() would put the same value in all of them.
        for (std::size_t i = 0; i < std::size(kTariffColumns); ++i) {
            names += std::string(", ") + kTariffColumns[i];
            values += ", " + std::to_string(1000 + 100 * i);
        }
        f.exec("insert into mes (kod, datefrom, srok" + names + ") values ('m1', :d, 10" + values + ")",
               {{"d", day(1, 1, 2000)}});
        oneStay(f, r.type, day(1), day(5));
        auto ctx = f.budgetContext();
        budget::BudgetRun run{*ctx, {}, {}};
        auto stage = budget::budgetStageOf(run);
        if (r.cost) {
            budget::budgetCostStage(stage);
            EXPECT_EQ(f.rows("select ocncost from mtl")[0]["OCNCOST"].toDouble(), *r.cost);
        } else {
            try {
                budget::budgetCostStage(stage);
                // Without this line a run that fails to stop would pass unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string("Нет бюджетного тарифа для ЛПУ ГБ8 (8): уровень (UROV) \"") +
                                                     r.urov + "\", тип (GS) \"" + r.gs + "\"");
            }
            // The missing tariff has to stop the run before anything is written, so both the stay
            // and its case still hold nulls.
            EXPECT_TRUE(f.rows("select kd from mtl")[0]["KD"].isNull());
            EXPECT_TRUE(f.rows("select kdmtl from stacion")[0]["KDMTL"].isNull());
        }
    }
}
