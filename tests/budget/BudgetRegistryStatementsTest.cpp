// The budget run's statements over its registry's ward stays (the checks,
// the cost run, the bed days and the reconciliation, the load of a package
// and the registers) read that registry's rows alone, whatever else the
// database holds and whatever its index statistics say, and leave the same
// registry behind with a year of other registries beside it.

#include "BudgetCostFixture.h"
#include "BudgetFixture.h"
#include "OtherRegistries.h"
#include "budget/BedDays.h"
#include "budget/BudgetAdmissibleChecks.h"
#include "budget/BudgetChecks.h"
#include "budget/BudgetCost.h"
#include "budget/BudgetReconciliation.h"
#include "budget/BudgetRun.h"
#include "budget/RegistryBedDays.h"

using namespace quorin;
using namespace quorin::test;

namespace {

struct Outcome {
    std::vector<std::string> answers; // the figures and the registry's rows afterwards
    std::map<std::string, std::int64_t> reads;
    std::vector<PreparedPlan> plans;
};

// Registry 1 of hospital 25 (whose service stays are priced too), day care
// at a polyclinic in March 2021, costed and reconciled; with a year of the hospital's other budget
// registries, whose cases share their IDCASE with its, when asked.
Outcome budgetRun(bool withOthers, bool statistics)
{
    BudgetCostDb f;
    f.request.mode = common::Mode::Form;
    f.hospital(25, "Г", "");
    f.request.stacType = common::StacType::DayPolyclinic;
    f.registry(1);
    f.licence(20, day(1, 1, 2021));
    f.mes("m1", 3, 1000);
    StaySpec ordinary;
    ordinary.id = 11;
    StaySpec service;
    service.id = 12;
    service.nomMtl = 2;
    service.vidmtl = 1;
    f.addCase(1, day(1), day(5), {ordinary, service});
    ordinary.id = 21;
    f.addCase(2, day(2), day(5), {ordinary});
    f.exec("update stacion set idcase = id_ill where repn = 1");
    f.exec("insert into mtlusl (id_ill, repn, nom_mtl, uslug, kolvo) values (1, 1, 2, 'u1', 2)");
    f.exec("insert into lst_usl (kod, cost, date_beg) values ('u1', 50, :d)", {{"d", day(1, 1, 2021)}});
    if (withOthers) {
        OtherRegistries others;
        others.lpu = 25;
        others.oplat = 2;
        others.tipStac = static_cast<int>(common::StacType::DayPolyclinic);
        others.firstYear = 2020;
        others.firstMonth = 3;
        others.detail = true;
        addOtherRegistries(*f.tr, others);
        f.tr->commit();
    }
    if (statistics)
        recomputeIndexStatistics(*f.tr);

    Outcome o;
    o.reads = readsDuring(*f.connection, [&] {
        o.answers.push_back("checked " + std::to_string(f.rows("select id_ill from sp_proverki_b(1, 2, 25)").size()));
        budget::recalcBedDays(*f.tr, f.ui, f.request.stacType, 25, 1);
        budget::BudgetTotals totals;
        const db::Row& hospital = *f.request.hospital;
        budget::budgetCostRun(*f.tr, f.ui,
                              {1, 25, f.request.stacType, f.request.dPS, f.request.dPP, hospital["UROV"].toText(),
                               hospital["GS"].toText(), "ГБ"},
                              totals);
        o.answers.push_back("cost " + totals.budgetComputedTotal.toString());
        o.answers.push_back("bed days " + std::to_string(budget::latestVersionBedDays(*f.tr, {1, 0, 0, 0, 0, 0, 0, 0})) +
                            " " + std::to_string(budget::registryBedDays(*f.tr, 1, 0)));
        auto ctx = f.budgetContext();
        budget::BudgetRun run{*ctx, {}, {}};
        auto stage = budget::checkStageOf(run);
        budget::budgetReconciliation(stage);
        o.answers.push_back("reconciled " + std::to_string(run.state.totals.budgetComputedBedDays));
        // (Sorted here: an order by the key would walk the key's whole index.)
        std::vector<std::string> stays;
        for (const auto& row : f.rows("select id, kd, kdoms, ocncost from mtl where repn = 1"))
            stays.push_back(row["ID"].toText() + " " + row["KD"].textOr("-") + " " + row["KDOMS"].textOr("-") + " " +
                            row["OCNCOST"].textOr("-"));
        std::sort(stays.begin(), stays.end());
        o.answers.insert(o.answers.end(), stays.begin(), stays.end());
        // The checks come last here: they refuse these cases, which the
        // stages above are to price.
        budget::budgetChecks(stage);
        budget::budgetAdmissibleChecks(stage);
        o.answers.push_back("left " + std::to_string(f.rows("select id from mtl where repn = 1").size()));
    });
    // (In a database of a few rows a table of one page is read whole.)
    if (withOthers)
        for (const auto& statement : wholeTableReads(*f.connection, kRegistryTables))
            ADD_FAILURE() << statement;
    o.plans = preparedPlans(*f.connection);
    return o;
}

// The run among a year of other registries, with the index statistics of a
// new database and recomputed: the answers of the run alone, no look-up
// turned into reading a table whole, and far fewer rows read than the year
// holds (the statements in a procedure show no plan of their own).
void expectAsAloneAmongOthers(const Outcome& alone, const std::function<Outcome(bool statistics)>& among)
{
    const std::int64_t bound = OtherRegistries{}.stays() / 3;
    const auto read = [](const Outcome& o, const char* table) { return o.reads.count(table) ? o.reads.at(table) : 0; };
    std::vector<PreparedPlan> plansOfANewDatabase;
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        const Outcome o = among(statistics);
        EXPECT_EQ(o.answers, alone.answers);
        for (const auto& statement : turnedToFullScans(plansOfANewDatabase, o.plans))
            ADD_FAILURE() << statement;
        plansOfANewDatabase = o.plans;
        for (const char* table : {"MTL", "STACION", "REPORTS"})
            EXPECT_LT(read(o, table) - read(alone, table), bound) << table;
    }
}

// A run over a package of two cases of hospital 7 in March 2021, "Принять"
// or "Сформировать" with its registers, with a year of the hospital's other
// budget registries when asked: the act and the stays the run left.
Outcome packageRun(common::Mode mode, bool withOthers, bool statistics)
{
    BudgetFixture f;
    f.addCase(1);
    f.addCase(2, 21);
    if (mode == common::Mode::Accept)
        f.acceptWithWorkbooks();
    else {
        const auto templates = f.dir / "templates";
        std::filesystem::create_directories(templates);
        f.dm.excelTemplateDir = templates.string();
        writeWorkbook(templates / "sfakt.xls", {});
        writeWorkbook(templates / "profils.xls", {});
        f.request.hospital = f.rows("select * from lpu where id = 7").at(0); // with the signatories' columns
        // The checks would refuse these unlicensed cases, whose stays the
        // registers are to read; the test above runs them.
        const auto quiet = [](budget::BudgetRun&) {};
        f.stages.checks = quiet;
        f.stages.admissibleChecks = quiet;
    }
    db::Connection& connection = *f.dm.ibdb();
    if (withOthers) {
        db::Transaction tr(connection);
        OtherRegistries others = yearBeforeMarch2021(7);
        others.oplat = 2;
        others.tipStac = static_cast<int>(f.request.stacType);
        addOtherRegistries(tr, others);
        tr.commit();
        if (statistics)
            recomputeIndexStatistics(tr);
    }
    Outcome o;
    o.reads = readsDuring(connection, [&] { f.receive(); });
    o.answers = f.actBody();
    std::vector<std::string> stays;
    for (const auto& row : f.rows("select m.id, m.kd, m.kdoms, m.ocncost, m.oplat from mtl m join reports r on "
                                  "r.repn = m.repn where r.date_beg = '2021-03-01'"))
        stays.push_back(row["ID"].toText() + " " + row["KD"].textOr("-") + " " + row["KDOMS"].textOr("-") + " " +
                        row["OCNCOST"].textOr("-") + " " + row["OPLAT"].textOr("-"));
    std::sort(stays.begin(), stays.end());
    o.answers.insert(o.answers.end(), stays.begin(), stays.end());
    if (withOthers)
        for (const auto& statement : wholeTableReads(connection, kRegistryTables))
            ADD_FAILURE() << statement;
    o.plans = preparedPlans(connection);
    return o;
}

} // namespace

TEST(BudgetRegistryStatements, ReadTheirRegistryAloneAmongAYearOfOthers)
{
    const Outcome alone = budgetRun(false, false);
    ASSERT_EQ(alone.answers.size(), 8u);
    expectAsAloneAmongOthers(alone, [](bool statistics) { return budgetRun(true, statistics); });
}

TEST(BudgetRegistryStatements, TheLoadAndTheRegistersReadTheirRegistryAloneAmongAYearOfOthers)
{
    for (const auto mode : {common::Mode::Accept, common::Mode::Form}) {
        SCOPED_TRACE(mode == common::Mode::Accept ? "\"Принять\"" : "\"Сформировать\"");
        const Outcome alone = packageRun(mode, false, false);
        ASSERT_GE(alone.answers.size(), 2u);
        expectAsAloneAmongOthers(alone, [mode](bool statistics) { return packageRun(mode, true, statistics); });
    }
}
