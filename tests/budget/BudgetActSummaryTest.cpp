// The end of the budget act: the summary, the agreement lines and the plan
// tables after the earlier stages (stubbed here: they write the registry and
// the totals), then the end of the run.
#include "BudgetFixture.h"
#include "budget/BudgetActSummary.h"
#include "common/Rounding.h"
#include "reception/RunTransaction.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;
namespace fs = std::filesystem;

namespace {

// The left list is taken by value, so joining onto a shared constant such as kCleanSummary extends
// a copy and leaves the constant as it was for the next case.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string kSign = "Подпись экономиста:";
const std::string kSumsAgree = "Суммы предоставленные ЛПУ и посчитанные МИАЦ сошлись.";
const std::string kSumsDiffer = "Суммы предоставленные ЛПУ и посчитанные МИАЦ не сошлись.";
const std::string kDaysAgree = "Количество койко-дней предоставленное ЛПУ и посчитанное МИАЦ сошлось.";
const std::string kDaysDiffer = "Количество койко-дней предоставленное ЛПУ и посчитанное МИАЦ не сошлось.";
// The parentheses matter: with braces the string would be built from a list of two characters
// instead of eighty dashes.
const std::string kRuler80(80, '-');
const std::string kRuler104(104, '-');

// What the earlier stages hand on.
struct Totals {
    // The sums are text because handOn reads them with std::stod. By default invoice and
    // computation agree, so a case that gives {} reaches the plan tables, with 99 000 roubles over
    // 90 bed days, or 1100 a day.
    const char* invoice = "99000";
    const char* computed = "99000";
    int invoiceDays = 90;
    int computedDays = 90;
    double intensiveCost = 0;
    int intensiveDays = 0;
};

// The caller passes money already formatted, the difference included, while the difference in bed
// days is worked out here as invoice minus computation. Both intensive care lines are fixed at
// zero, so a case with such costs can't use this helper.
std::vector<std::string> acceptedSummary(const std::string& invoice, const std::string& computed,
                                         const std::string& difference, int invoiceDays, int computedDays)
{
    return {"",
            "         Сумма по счету: " + invoice,
            "      Сумма по расчетам: " + computed,
            "  В т.ч. по инт.терапии: 0.00р.",
            "       Разница в суммах: " + difference,
            "    Койко-дней по счету: " + std::to_string(invoiceDays),
            " Койко-дней по расчетам: " + std::to_string(computedDays),
            "  В т.ч. по инт.терапии: 0",
            "   Разница в койко-днях: " + std::to_string(invoiceDays - computedDays),
            ""};
}

// Built when the program starts, from kSumsAgree and kDaysAgree, so it has to stay below them:
// constants of one source file are initialised in the order they are written.
const std::vector<std::string> kCleanSummary =
    acceptedSummary("99 000.00р.", "99 000.00р.", "0.00р.", 90, 90) + std::vector<std::string>{kSumsAgree, kDaysAgree, ""};

std::vector<std::string> planHead(const std::string& month)
{
    return {"Исполнение МЗ и сметы за " + month + " (местное и иногороднее население).", kRuler80,
            "|    Показатели    |     МЗ    | Смета(ОМС)|Предъявлено|  %исп.МЗ  | %исп.сметы|", kRuler80};
}

// The leading empty string is the blank line that parts this table from the first one. The wide
// rulers above and below belong to the expected text, so a changed column width has to be changed
// here, in kRuler104 and in kBlank3 together.
std::vector<std::string> insurerHead(const std::string& month)
{
    return {"",
            "Исполнение МЗ за " + month + " в разрезе страховых компаний, (местное и иногороднее население).",
            kRuler104,
            "|                  |         |            Предъявлено             |         %исполнения МЗ             |",
            "|    Показатели    |   МЗ    |--------------------------------------------------------------------------",
            "|                  |         |  всего  |ТАЛЬ-КОН|ЗМТ-мед.| Иногор.|  всего  |ТАЛЬ-КОН|ЗМТ-мед.| Иногор.|",
            kRuler104};
}

// Three empty cells, for the two insurers and the patients from other regions; the expected rows
// have figures in the total column alone.
const std::string kBlank3 = "|        |        |        ";

// The hospital's yearly plans: 1200 bed days of the state order in 2006 and
// 2015, 5 in 2021; the estimate's 1212 bed days; the money 1200 and 1212
// thousand roubles. Beside them a plan of payment kind 2 and one of another
// hospital type, which are not this one.
void writePlans(BudgetFixture& f)
{
    // The state order's money is the sum of the five stfin columns, 600 + 300 + 200 + 100 with the
    // null counting as nothing: 1200 a year, 100 a month. The estimate's 1212 gives 101 a month.
    // The row names no year, so it serves 2006, 2015 and 2021 alike.
    f.exec("insert into pistac (lpu, ts, stfin1, stfin2, stfin3, stfin4, stfin5, pimedhelp, pimoneyout) "
           "values (7, 1, 600, 300, 200, 100, null, 1212, 1212)");
    // The plan's id is its year, which lets a case delete the rows of 2021 by plan_idx. A full
    // year is twelve months of 50 + 30 + 20, or 1200; 2021 has one month of 5 + 0 and a null,
    // which must not void the sum.
    for (int year : {2006, 2015, 2021}) {
        f.exec("insert into planindex (id, lpu, oplat, ts, years) values (" + std::to_string(year) + ", 7, 1, 1, " +
               std::to_string(year) + ")");
        for (int month = 1; month <= (year == 2021 ? 1 : 12); ++month)
            f.exec("insert into plan2month (plan_idx, n_month, ky_m, gy_m, ry_m) values (" + std::to_string(year) +
                   ", " + std::to_string(month) + (year == 2021 ? ", 5, 0, null)" : ", 50, 30, 20)"));
    }
    // Rows that must not be picked up. Were the plan of payment kind 2 added in, the 2015 state
    // order would be 2200 bed days, about 183 a month instead of the 100 the tables expect.
    f.exec("insert into planindex (id, lpu, oplat, ts, years) values (1, 7, 2, 1, 2015)");
    f.exec("insert into plan2month (plan_idx, n_month, ky_m) values (1, 3, 1000)");
    f.exec("insert into pistac (lpu, ts, pimedhelp) values (7, 2, 5000)");
}

// What the load hands on: registry 1 of the run with case 1 (60 bed days)
// and case 2 (30, one stay still without its bed days), and an accepted
// later version of case 2 in registry 2.
void loadRegistry(budget::BudgetRun& run)
{
    auto& tr = run.ctx.expertise();
    const auto exec = [&](const std::string& sql) { db::Statement(tr, sql, "загрузка").execute(); };
    // Each string fills repn, see1, see2 and pr_nov in that order. Both registries start on the
    // run's first day, so the same loader serves whichever period the case has set.
    for (const char* repn : {"1, 0, 0, null", "2, 1, 1, 1"})
        db::Statement(tr,
                      "insert into reports (repn, see1, see2, pr_nov, lpu, oplat, tip_stac, inogor, date_beg) "
                      "values (" + std::string(repn) + ", 7, 2, 1, '0', :db)",
                      "реестры")
            .set("db", run.ctx.request.dPS)
            .execute();
    // Cases 2 and 3 share idcase 102, and that is what makes the one in registry 2 a later version
    // of the one in registry 1.
    exec("insert into stacion (id_ill, repn, idcase) values (1, 1, 101)");
    exec("insert into stacion (id_ill, repn, idcase) values (2, 1, 102)");
    exec("insert into stacion (id_ill, repn, idcase) values (3, 2, 102)");
    exec("insert into mtl (id, id_ill, repn, oplat, kd, kdoms) values (1, 1, 1, 2, 60, 60)");
    exec("insert into mtl (id, id_ill, repn, oplat, kd, kdoms) values (2, 2, 1, 2, 20, 20)");
    // The stay has no kd, only its dates, 1 to 11 March, which make 10 round the clock. Filled in,
    // it brings case 2 to 20 + 10 = 30 and the registry to 60 + 30 = 90, so the expected 90 also
    // shows that the stage fills in bed days before it adds them up.
    exec("insert into mtl (id, id_ill, repn, oplat, kdoms, startd, finish) "
         "values (3, 2, 1, 2, 10, '01.03.2015', '11.03.2015')");
    exec("insert into mtl (id, id_ill, repn, oplat, kd, kdoms) values (4, 3, 2, 2, 30, 30)");
    // Three fields in two structures name the registry and all have to say 1, the one the cases
    // above were stored under.
    auto& exchange = run.ctx.run.exchange;
    exchange.curRepn = exchange.repnLocal = run.state.repnPlanLocal = 1;
}

// What the cost run and the reconciliation hand on.
void handOn(budget::BudgetRun& run, const Totals& t)
{
    // Stands in for the results of stages that don't run here. The figures needn't follow from the
    // stored stays, which is how a case can set 91 invoiced bed days against 90 computed.
    auto& totals = run.state.totals;
    totals.budgetInvoiceSum = Money::fromDouble(std::stod(t.invoice));
    totals.budgetComputedTotal = Money::fromDouble(std::stod(t.computed));
    totals.budgetInvoiceBedDays = t.invoiceDays;
    totals.budgetComputedBedDays = t.computedDays;
    totals.budgetIntensiveCost = Money::fromDouble(t.intensiveCost);
    totals.budgetIntensiveDays = t.intensiveDays;
}

// Expects the first day of a month and sets the end to that month's last day, so 1 March 2015
// gives a period up to the 31st.
void setPeriod(common::RunRequest& request, DateTime dPS)
{
    request.dPS = dPS;
    request.dPP = DateTime::fromDate(dPS.year(), dPS.month(), DateTime::daysInMonth(dPS.year(), dPS.month()));
}

} // namespace

TEST(BudgetActSummary, TheAcceptedActEndsWithTheSummaryTheAgreementAndWhenAllAgreesThePlanTables)
{
    // The fields are filled by position, and arrange stays null unless a case ends with a
    // statement. Totals left as {} agree in sums and bed days, the condition for the plan tables;
    // any difference ends the act at the agreement lines and the signature.
    struct Case {
        const char* name;
        DateTime dPS;
        Totals totals;
        std::vector<std::string> lines; // what the stage writes
        const char* arrange = nullptr;  // a statement run before the stage
    };
    // With plans of 100 and 101, the 90 bed days presented are 90.00% and 89.11%, and 99 thousand
    // roubles are 99% and 98.02%. A bed day costs 99 000 / 90 = 1100 against 1000 planned, or
    // 110.00%. In March 2006 only case 1's 60 days count: 99 000 / 60 = 1650, or 165.00%.
    const DateTime march2015 = DateTime::fromDate(2015, 3, 1);
    // The percentages here rest on the figures as printed: 1234.56 roubles show as 1.2 thousand,
    // and 1.2 / 101 is 1.19%, where the unrounded sum would give 1.22%. Likewise 1200 / 90 shows
    // as 13 a day, and 13 / 1000 is 1.30%. A cell whose plan is 0 bed days holds a dash.
    const DateTime march2021 = DateTime::fromDate(2021, 3, 1);
    // A single kopeck either way is enough for the sums to differ, and zero against zero counts as
    // agreement. When a plan figure is missing, the table's head is still written, then one line
    // for each zero figure and the refusal. Deleting pistac takes away both money plans and the
    // estimate's bed days but leaves the state order's bed days, hence three lines and not four.
    const std::vector<Case> cases = {
        {"an invoice a kopeck above the computed sum", march2015, {"1000", "999.99", 90, 90},
         acceptedSummary("1 000.00р.", "999.99р.", "0.01р.", 90, 90) + std::vector<std::string>{kSumsDiffer, kDaysAgree, "", kSign}},
        {"an invoice a kopeck below the computed sum", march2015, {"999.99", "1000", 90, 90},
         acceptedSummary("999.99р.", "1 000.00р.", "-0.01р.", 90, 90) + std::vector<std::string>{kSumsDiffer, kDaysAgree, "", kSign}},
        {"nothing computed, nothing invoiced", march2015, {"0", "0", 0, 0},
         acceptedSummary("0.00р.", "0.00р.", "0.00р.", 0, 0) + std::vector<std::string>{kSumsAgree, kDaysAgree, "", kSign}},
        {"equal sums, other bed days", march2015, {"99000", "99000", 91, 90},
         acceptedSummary("99 000.00р.", "99 000.00р.", "0.00р.", 91, 90) + std::vector<std::string>{kSumsAgree, kDaysDiffer, "", kSign}},
        {"March 2015: both tables", march2015, {},
         kCleanSummary + planHead("март 2015") +
             std::vector<std::string>{
                 "|Количество к/д    |        100|        101|         90|     90.00%|     89.11%|",
                 "|Затраты (тыс.руб.)|        100|        101|         99|        99%|     98.02%|",
                 "|Стоимость 1 к/д   |       1000|       1000|       1100|    110.00%|    110.00%|",
                 kRuler80} +
             insurerHead("март 2015") +
             std::vector<std::string>{
                 "|Количество к/д    |      100|       90" + kBlank3 + "|   90.00%" + kBlank3 + "|",
                 "|Затраты (тыс.руб.)|      100|       99" + kBlank3 + "|      99%" + kBlank3 + "|",
                 "|Стоимость 1 к/д   |     1000|     1100" + kBlank3 + "|  110.00%" + kBlank3 + "|",
                 kRuler104, "", kSign}},
        // Before May 2006 a case counts in its latest accepted version: case 2
        // has a later one in registry 2.
        {"March 2006: the first table only", DateTime::fromDate(2006, 3, 1), {},
         kCleanSummary + planHead("март 2006") +
             std::vector<std::string>{
                 "|Количество к/д    |        100|        101|         60|     60.00%|     59.41%|",
                 "|Затраты (тыс.руб.)|        100|        101|         99|        99%|     98.02%|",
                 "|Стоимость 1 к/д   |       1000|       1000|       1650|    165.00%|    165.00%|",
                 kRuler80, "", kSign}},
        {"no yearly plan of the estimate", march2015, {},
         kCleanSummary + planHead("март 2015") +
             std::vector<std::string>{
                 "Количество к\\д по Смете равно 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели (общие)\" ).",
                 "Затраты (т.руб.) по МЗ равны 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели (общие)\" ).",
                 "Затраты (т.руб.) по Смете равны 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели (общие)\" ).",
                 "В связи с этим формирование таблицы невозможно.", "", kSign},
         "delete from pistac"},
        {"no state order in the plan year, an invoice of 1234.56", march2021,
         {"1234.56", "1234.56"},
         acceptedSummary("1 234.56р.", "1 234.56р.", "0.00р.", 90, 90) + std::vector<std::string>{kSumsAgree, kDaysAgree, ""} +
             planHead("март 2021") +
             std::vector<std::string>{
                 "Количество к\\д по МЗ равно 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели (по профилям)\" ).",
                 "В связи с этим формирование таблицы невозможно.", "", kSign},
         "delete from plan2month where plan_idx = 2021"},
        // A yearly plan of 5 bed days is 0 a month: nothing to divide by.
        {"a monthly plan of 0 bed days, an invoice of 1234.56", march2021,
         {"1234.56", "1234.56"},
         acceptedSummary("1 234.56р.", "1 234.56р.", "0.00р.", 90, 90) + std::vector<std::string>{kSumsAgree, kDaysAgree, ""} +
             planHead("март 2021") +
             std::vector<std::string>{
                 "|Количество к/д    |          0|        101|         90|          -|     89.11%|",
                 "|Затраты (тыс.руб.)|        100|        101|        1.2|       1.2%|      1.19%|",
                 "|Стоимость 1 к/д   |          -|       1000|         13|          -|      1.30%|",
                 kRuler80} +
             insurerHead("март 2021") +
             std::vector<std::string>{
                 "|Количество к/д    |        0|       90" + kBlank3 + "|        -" + kBlank3 + "|",
                 "|Затраты (тыс.руб.)|      100|      1.2" + kBlank3 + "|     1.2%" + kBlank3 + "|",
                 "|Стоимость 1 к/д   |        -|       13" + kBlank3 + "|        -" + kBlank3 + "|",
                 kRuler104, "", kSign}},
    };

    // One fixture, and so one database and one folder, serves all the cases. The plans are
    // therefore written once, before the loop, while the registry is loaded afresh in each pass
    // under the same ids.
    BudgetFixture f;
    f.request.mode = Mode::Accept;
    writePlans(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPeriod(f.request, c.dPS);
        auto ctx = f.packageContext();
        // What the case writes goes with the run's transaction.
        reception::RunTransaction transaction(*ctx);
        budget::BudgetRun run{*ctx, f.stages, {}};
        // Run inside the run's own transaction, so a deleted plan is back for the next case: the
        // 2021 cases still need the pistac row that an earlier one removes.
        if (c.arrange)
            db::Statement(ctx->expertise(), c.arrange, "подготовка").execute();
        loadRegistry(run);
        handOn(run, c.totals);
        // Each case's act takes a name of its own beside the earlier ones.
        ctx->act.create(f.folder() / "акт.txt");
        // The progress window is opened on purpose, since the check that it is hidden afterwards
        // would otherwise hold without the stage doing anything.
        f.ui.showProgress(ui::ProgressCaption::Reception);

        // The stage is taken from the run once the registry, the totals and the act are in place,
        // because the summary reads the first two and writes to the third.
        auto stage = budget::budgetStageOf(run);
        budget::budgetActSummary(stage);

        // The act is closed before it is read back, so that what was written has reached the file.
        ctx->act.close();
        EXPECT_EQ(readActLines(ctx->act.path()), c.lines);
        EXPECT_FALSE(f.ui.progress().visible);
        EXPECT_EQ(f.ui.journal().back(), "main.restore");
    }
}

// Goes through the whole reception instead of calling the stage alone, so it also covers what
// follows the summary: showing the act, archiving and restoring the main window.
TEST(BudgetActSummary, AFormingRunWritesTheComputedFiguresOnlyThenShowsArchivesAndRestores)
{
    BudgetFixture f;
    f.request.minimiseDuringRun = true;
    setPeriod(f.request, DateTime::fromDate(2015, 3, 1));
    const DateTime out = DateTime::fromDate(2015, 3, 20);
    // The package needs a case and a stay to be received, but the load is replaced below, and the
    // bed days checked at the end belong to the rows of loadRegistry.
    f.package["stacion.dbf"].rows.push_back(localCase(1, out));
    auto stay = wardStay(1, 1, DateTime::fromDate(2015, 3, 10), out);
    stay["OPLAT"] = "2";
    f.package["mtl.dbf"].rows.push_back(stay);
    writePlans(f);
    // The stages with no bearing on the ending do nothing. As the cost run is among them, the
    // totals come from the reconciliation stub alone.
    const auto quiet = [](budget::BudgetRun&) {};
    f.stages.expiringLicences = quiet;
    f.stages.dbfCheckTables = quiet;
    f.stages.checks = quiet;
    f.stages.admissibleChecks = quiet;
    f.stages.costRun = quiet;
    f.stages.load = loadRegistry;
    // By position: invoice, computed sum, invoiced and computed bed days, intensive cost and days.
    // The odd fractions show the rounding to kopecks, 99000.004 to 99 000.00 and 1500.505 to 1
    // 500.51.
    f.stages.reconciliation = [](budget::BudgetRun& run) { handOn(run, {"0", "99000.004", 0, 90, 1500.505, 3}); };
    // Leaves two workbooks in the registry folder for the archive to move. Returning Continue lets
    // the run go on to the summary.
    f.stages.registers = [](budget::BudgetRun& run) {
        for (const char* book : {"Sfakt1.xls", "Profils1.xls"})
            writeFile(fs::path(run.ctx.request.folder) / book, "реестр");
        return reception::StageResult::Continue;
    };

    f.receive();

    // No invoice, difference, agreement or signature lines appear, and no plan tables either,
    // although the plans are stored.
    EXPECT_EQ(f.actBody(), (std::vector<std::string>{"", "      Сумма по расчетам: 99 000.00р.",
                                                    "  В т.ч. по инт.терапии: 1 500.51р.",
                                                    " Койко-дней по расчетам: 90", "  В т.ч. по инт.терапии: 3", ""}));
    EXPECT_TRUE(f.actHasBanner());
    // The stay without bed days got them, and they are committed.
    EXPECT_EQ(f.count("select kd from mtl where id = 3"), 10);
    // The act was shown where it was written, then moved with the registers.
    ASSERT_EQ(f.ui.acts().size(), 1u);
    // After the run this path is the archived one, so only its file name is used to work out where
    // the act stood when it was shown.
    const fs::path act = f.run.act.actFilePath;
    EXPECT_EQ(f.ui.acts()[0].path, (f.folder() / act.filename()).string());
    EXPECT_EQ(act.parent_path(), f.folder() / "Бюджет");
    EXPECT_EQ(f.rows("select file_osh from reports where repn = 1").at(0)["FILE_OSH"].textOr(""), act.string());
    for (const char* book : {"Sfakt1.xls", "Profils1.xls"}) {
        EXPECT_TRUE(fs::exists(f.folder() / "Бюджет" / book)) << book;
        EXPECT_FALSE(fs::exists(f.folder() / book)) << book;
    }
    const auto& journal = f.ui.journal();
    const auto shown = std::find(journal.begin(), journal.end(), "act: " + f.ui.acts()[0].path);
    ASSERT_NE(shown, journal.end());
    // The search stops at the entry for the act, so finding nothing returns shown itself. The
    // check thus demands that the progress window was closed before the act was displayed.
    EXPECT_NE(std::find(journal.begin(), shown, "progress.close"), shown);
    EXPECT_EQ(journal.back(), "main.restore");
    f.ui.verify();
}

// A kopeck is 100 raw units. The half, 1234550, goes up to 1234600 and one unit less goes down to
// 1234500; the negative values mirror this, so -50 becomes a whole kopeck, -100, and not 0.
TEST(BudgetActSummary, KopecksRoundHalfAwayFromZeroOnBothSides)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1234550, 1234600}, {1234549, 1234500}, {-1234550, -1234600}, {-1234549, -1234500},
        {-10000, -10000},   {-100, -100},       {-50, -100},          {0, 0},
    };
    for (const auto& [raw, rounded] : cases)
        EXPECT_EQ(common::roundKopecksHalfAwayFromZero(Money::fromRaw(raw)).raw(), rounded) << raw;
}
