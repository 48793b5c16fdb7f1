/*
 * Checks the final act at two levels: the lines made from sums handed in directly, and the sums
 * read from registries in the cost run's database. For the second level a test adds registries and
 * cases, adjusts stays by SQL, and then either asks finalSums for the figures or calls write,
 * which runs the whole stage and leaves the act file to be read back. The stage finds its
 * registries through the run's exchange state and its invoice sums in the act totals, so a test
 * that depends on them sets them before write. Act lines are compared in full, spacing included.
 */
#include "CostRunFixture.h"
#include "OtherRegistries.h"
#include "reception/FinalAct.h"
#include "reception/FinalActQueries.h"
#include "reception/FinalActText.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace quorin;
using namespace quorin::reception;

namespace {

Money rub(double value)
{
    return Money::fromDouble(value);
}

// 79 is the width of a row: columns of 24, 15, 19 and 16 characters plus five bars. Names are
// padded by characters, so Cyrillic letters, two bytes each in UTF-8, must not be counted by
// bytes.
const std::string kInsurerRuler(79, '-');
const std::vector<std::string> kInsurerHead = {
    kInsurerRuler,
    "|    Наименование СМО    | За счет терр. |               В том числе          |",
    "|                        |  программы    |   Базовый тариф   |   Доп. тариф   |",
    kInsurerRuler,
};

// Puts the fixed head and the closing ruler around the rows, so that a case spells out just what
// its sums change.
std::vector<std::string> insurerTableWith(std::vector<std::string> rows)
{
    std::vector<std::string> lines = kInsurerHead;
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back(kInsurerRuler);
    return lines;
}

} // namespace

// What the act says for the sums it is given.
TEST(FinalActText, VerdictInsurersAndSummary)
{
    const std::string agreed = "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись.";
    const std::string differ = "Суммы предоставленные ЛПУ и посчитанные VA RAZ не сошлись.";
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> lines;
        std::vector<std::string> expected;
    };
    // The verdict cuts and does not round: 100.009 becomes 100.00 and so differs from 100.01. The
    // insurers' table does round: 0.005 prints as 0.01. A territory insurer keeps its row even at
    // 0.00, but the out-of-territory row depends on the first figure alone, so 0 with 10 and 10
    // beside it writes nothing. That row adds up the remaining policy codes, the empty one
    // included: 100 + 23456.789 prints as 23556.79.
    const Case cases[] = {
        {"both pairs agree once cut to kopecks",
         [] { return verdictLines(rub(100.009), rub(100.001), rub(5), rub(5.0099)); }, {agreed, ""}},
        {"a kopeck apart locally", [] { return verdictLines(rub(100.01), rub(100.009), rub(5), rub(5)); },
         {differ, ""}},
        {"a kopeck apart out of territory", [] { return verdictLines(rub(1), rub(1), rub(-5.01), rub(-5)); },
         {differ, ""}},
        {"only the territory's insurers: no out-of-territory row",
         [] { return insurerTable({{"2778", 1500.5, 1000, 500.5}, {"2779", 0.004, 0, 0.005}}); },
         insurerTableWith({"|     Орлинта-МС         |        1500.50|            1000.00|          500.50|",
                           "|     ЗМТ-Медицина       |           0.00|               0.00|            0.01|"})},
        {"out-of-territory insurers at zero write no row",
         [] { return insurerTable({{"", 0, 10, 10}, {"2779", 1, 2, 3}, {"45001", 0, 5, 5}}); },
         insurerTableWith({"|     ЗМТ-Медицина       |           1.00|               2.00|            3.00|"})},
        {"every other policy code summed after the rows",
         [] { return insurerTable({{"", 100, 10, 1}, {"2778", 1, 2, 3}, {"45001", 23456.789, -5, 2}}); },
         insurerTableWith({"|     Орлинта-МС         |           1.00|               2.00|            3.00|",
                           "|     Иногородние        |       23556.79|               5.00|            3.00|"})},
        {"a negative sum after MEK prints as zero; sums that differ print their distance",
         [] {
             // The local invoice line is 1000 + 50 = 1 050.00. The MEK line takes 1500 from 1200,
             // and the negative result prints as 0.00. The difference of 50 sets the invoice of
             // 1000 against 1200 less the 250 paid separately; out of territory, 2000 against
             // 2100.50 less 100 gives 0.50.
             return summaryLines({.invoiceLocal = rub(1000),
                                  .separatePartLocal = rub(50),
                                  .invoiceInog = rub(2000),
                                  .separatePartInog = rub(0),
                                  .local = {rub(1200), rub(250), rub(1500)},
                                  .inog = {rub(2100.5), rub(100), rub(0)}});
         },
         {"", "Общая сумма по отчету: ", "По местным: ", "         Сумма по счету: 1 050.00р.",
          "         Сумма с учётом МЭК: 0.00р.", "         Сумма по расчетам: 1 200.00р.",
          "       Разница в суммах: 50.00р.", "", "По иногородним: ", "         Сумма по счету: 2 000.00р.",
          "         Сумма с учётом МЭК: 2 100.50р.", "         Сумма по расчетам: 2 100.50р.",
          "       Разница в суммах: 0.50р."}},
        {"sums that agree print no difference",
         [] {
             // The out-of-territory invoice keeps its minus sign in print; the floor at zero
             // belongs to the MEK line, where 40 - 40 gives 0.00.
             return summaryLines({.invoiceLocal = rub(900),
                                  .separatePartLocal = rub(0),
                                  .invoiceInog = rub(-10),
                                  .separatePartInog = rub(0),
                                  .local = {rub(1000), rub(150), rub(0)},
                                  .inog = {rub(40), rub(50), rub(40)}});
         },
         {"", "Общая сумма по отчету: ", "По местным: ", "         Сумма по счету: 900.00р.",
          "         Сумма с учётом МЭК: 1 000.00р.", "         Сумма по расчетам: 1 000.00р.", "",
          "По иногородним: ", "         Сумма по счету: -10.00р.", "         Сумма с учётом МЭК: 0.00р.",
          "         Сумма по расчетам: 40.00р."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines(), c.expected) << c.what;
}

TEST(FinalActText, FulfilmentTable)
{
    // Day counts are texts and are printed as given, while costs are rounded to kopecks. No total
    // cost is set here, yet the row shows 250000.13: the local part alone, since adding the
    // dropped 0.014 would have made it 250000.14. Figures left unset, such as the planned cost of
    // one day, print as 0.00, and the negative -0.50 is not floored.
    FulfilmentFigures f;
    f.kdMz = "1200";
    f.kdPr = "315";
    f.kdPrM = "300";
    f.kdPrI = "15";
    f.kdPrc = 26.25;
    f.costMz = 1000000;
    f.costPrM = 250000.125;
    f.costPrI = 0.014; // below two kopecks once rounded: nothing
    f.costPrPrc = 25.0001;
    f.costKdPr = 793.65;
    f.costKdPrM = 833.33;
    f.costKdPrI = -0.5;
    const std::string border = "|------------------|-----------|-------------|---------------|---------------|-----------|";
    EXPECT_EQ(fulfilmentTable(DateTime::fromDate(2020, 12, 1), DateTime::fromDate(2021, 2, 28), f),
              (std::vector<std::string>{
                  "",
                  "Исполнение МЗ и сметы за февраль 2020 (местное и иногороднее население).",
                  border,
                  "|    Показатели    |     МЗ    | Предъявлено |в т.ч. местные |в т.ч. иногорд.|  %исп.МЗ  |",
                  "|                  |           | (баз. тариф)|  (баз. тариф) |  (баз. тариф) |           |",
                  border,
                  "| Количество к/д   |       1200|          315|            300|             15|     26.25%|",
                  "| Затраты (руб.)   | 1000000.00|    250000.13|      250000.13|           0.00|     25.00%|",
                  "| Стоимость 1 к/д  |       0.00|       793.65|         833.33|          -0.50|      0.00%|",
                  border,
              }));
    // A half kopeck goes away from zero, whatever the binary value says.
    EXPECT_EQ(fixedText(2.675), "2.68");
    EXPECT_EQ(fixedText(-2.675), "-2.68");
    // A negative that rounds to nothing must lose its sign, or the act would show "-0.00".
    EXPECT_EQ(fixedText(-0.004), "0.00");
    // The second argument is the full width, padded on the left: four characters of "1.50" after
    // two spaces.
    EXPECT_EQ(realText(1.5, 6), "  1.50");
}

namespace {

// The final act over registries of the cost run's database.
struct FinalActDb : test::CostRunDb {
    // Set before write to have the act open with the refusal banner.
    bool repeatCaseErrors = false;

    void write()
    {
        // The stage works on the fixture's own exchange and act, not on copies, so a test can see
        // afterwards that curRepn has moved on and that the act is closed.
        FinalActStage stage{.request = request,
                            .totals = run.act.actTotals,
                            .exchange = run.exchange,
                            .repeatCaseErrors = repeatCaseErrors,
                            .expertise = *tr,
                            .ui = ui,
                            .act = act};
        writeFinalAct(stage);
    }
    // The assignments go into the statement as text, because column names cannot be bound as
    // parameters; pass literals written in the test. The stay that addCase makes has the case's
    // number followed by 1 as its id, so 11 belongs to case 1.
    void setStay(int id, const std::string& assignments)
    {
        exec("update mtl set " + assignments + " where id = :id", {{"id", id}});
    }
};

} // namespace

// A stay left unpriced (by a hospital's "Принять", a MEK case, a stopped
// loop) or priced without its separately paid parts counts as 0 where its
// parts are missing, in the registry's total and in the insurers' alike.
TEST(FinalAct, AStayLeftUnpricedCountsAsZeroAndBothTotalsAgree)
{
    FinalActDb f;
    f.addRegistry(1, "0", 0);
    f.addCase({.idIll = 1, .ocncost = 10000});
    f.addCase({.idIll = 2, .ocncost = 0});
    f.addCase({.idIll = 3, .ocncost = 7000});
    // The separately paid parts come off the price: 10000 - 100 - 20 - 3 = 9877. The 50 of
    // onech_cost is not taken off but summed on its own.
    f.setStay(11, "mod_ffoms_cost = 100, mod_vidir_cost = 20, mod_train_cost = 3, onech_cost = 50, cost_trp = 9000");
    // In SQL null - 40 is null, and a sum skips nulls, so the 40 would vanish. The price has to be
    // read as 0 before the subtraction, which makes this stay count as -40.
    f.setStay(21, "ocncost = null, mod_ffoms_cost = 40, cost_trp = 1");
    f.setStay(31, "mod_vidir_cost = 7");
    f.exec("update stacion set polis = '2778' where id_ill in (1, 2)");
    // The spaces are trimmed before grouping: the insurer comes back as "45".
    f.exec("update stacion set polis = ' 45 ' where id_ill = 3");

    // The registry list is filled up to eight places with zeros. The empty second list means no
    // out-of-territory registries, and the last argument is the payment kind.
    const FinalSums sums = finalSums(*f.tr, {1, 0, 0, 0, 0, 0, 0, 0}, {}, 1);
    const HalfSums& itog = sums.local;
    EXPECT_EQ(itog.ocn, rub(9877 - 40 + 6993));
    EXPECT_EQ(itog.onech, rub(50));
    const auto& insurers = sums.insurers;
    ASSERT_EQ(insurers.size(), 2u);
    EXPECT_EQ(insurers[0].polis, "2778");
    EXPECT_EQ(insurers[0].ocncost, 9877 - 40);
    EXPECT_EQ(insurers[0].baseTrp, 9001);
    EXPECT_EQ(insurers[0].okFin, 50);
    EXPECT_EQ(insurers[1].polis, "45");
    EXPECT_EQ(rub(insurers[0].ocncost + insurers[1].ocncost), itog.ocn);
    // Nothing of another payment kind.
    EXPECT_EQ(finalSums(*f.tr, {1, 0, 0, 0, 0, 0, 0, 0}, {}, 6).local.ocn, Money());
}

// A case counts in its latest version among the registries, and its MEK
// cost once however many stays it has.
TEST(FinalAct, TheTotalsTakeACaseInItsLatestVersionAndItsMekOnce)
{
    FinalActDb f;
    f.addRegistry(1, "0", 0, 0, 1);
    f.addRegistry(2, "0", 0, 0, 2);
    // Cases 1 and 2 are the same case 9 sent in registries of version 1 and 2, so the 1000 of the
    // first must not reach the half's total. Case 3 exists in one registry and counts as it is.
    f.addCase({.idIll = 1, .repn = 1, .ocncost = 1000, .idcase = 9});
    f.addCase({.idIll = 2, .repn = 2, .ocncost = 1500, .sumMek = 100, .idcase = 9});
    f.addCase({.idIll = 3, .repn = 1, .ocncost = 400, .sumMek = 0});
    f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, ocncost) values (22, 2, 2, 2, 1, 600)");
    // Paid under kind 6, so a run for kind 1 leaves these 900 out of both the half's total and the
    // insurers' table.
    f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, ocncost) values (23, 2, 2, 3, 6, 900)");
    f.exec("update stacion set ocncostmtl = 2100 where id_ill = 2");
    f.exec("update stacion set ocncostmtl = 400 where id_ill = 3");

    const FinalSums sums = finalSums(*f.tr, {1, 2, 0, 0, 0, 0, 0, 0}, {}, 1);
    const HalfSums& itog = sums.local;
    EXPECT_EQ(itog.ocn, rub(1500 + 600 + 400));
    // The MEK figure is the case's ocncostmtl, not its sumMek: 2100 is added once although case 2
    // has three stays, and case 3 adds its 400 even with a sumMek of 0.
    EXPECT_EQ(itog.mek, rub(2100 + 400));
    // The same registries as the out-of-territory half.
    const HalfSums inog = finalSums(*f.tr, {}, {1, 2, 0, 0, 0, 0, 0, 0}, 1).inog;
    EXPECT_EQ(inog.ocn, itog.ocn);
    EXPECT_EQ(inog.mek, itog.mek);
    // The insurers' table takes every stay of the registries.
    const auto& insurers = sums.insurers;
    ASSERT_EQ(insurers.size(), 1u);
    // Unlike the half's total, this sum still holds the 1000 of the superseded version.
    EXPECT_EQ(insurers[0].ocncost, 1000 + 1500 + 600 + 400);
}

// The act reads the stays of both halves once for the halves' totals and the
// insurers' table together (the fulfilment's procedure reads them once
// more), where each sum read them again, and their registries once, not for
// each stay; each half keeps its own stays.
TEST(FinalAct, TheTotalsAndTheInsurersReadEachStayOnce)
{
    FinalActDb f;
    f.addRegistry(1, "0", 0);
    f.addRegistry(2, "1", 0);
    constexpr int kStays = 6;
    for (int id = 1; id <= kStays; ++id)
        f.addCase({.idIll = id, .repn = id <= 4 ? 1 : 2, .ocncost = 100.0 * id});
    // Each insurer gets stays from both halves (cases 2 and 5 against 1, 3, 4 and 6), so a table
    // built from one half alone would show wrong sums.
    f.exec("update stacion set polis = iif(id_ill in (2, 5), '45', '2778')");
    f.run.exchange.repnLocal = 1;
    f.run.exchange.repnInog = 2;

    // The bounds are upper limits for the whole stage: 12 reads of MTL, 6 of STACION and 12 of
    // REPORTS for six stays. A query added to the stage that goes through the stays again would
    // exceed them.
    const auto reads = test::readsDuring(*f.connection, [&] { f.write(); });
    EXPECT_LE(reads.at("MTL"), 2 * kStays);
    EXPECT_LE(reads.at("STACION"), kStays);
    // The two registries three times each by their keys, and once for each
    // stay by the fulfilment's procedure.
    EXPECT_LE(reads.at("REPORTS"), 3 * 2 + kStays);

    // Called outside the measured block, so these reads do not count towards the limits above.
    const FinalSums sums = finalSums(*f.tr, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}, 1);
    EXPECT_EQ(sums.local.ocn, rub(100 + 200 + 300 + 400));
    EXPECT_EQ(sums.inog.ocn, rub(500 + 600));
    ASSERT_EQ(sums.insurers.size(), 2u);
    EXPECT_EQ(sums.insurers[0].polis, "2778");
    EXPECT_EQ(sums.insurers[0].ocncost, 100 + 300 + 400 + 600);
    EXPECT_EQ(sums.insurers[1].polis, "45");
    EXPECT_EQ(sums.insurers[1].ocncost, 200 + 500);
}

// In the mode "Сформировать" the act ends with the out-of-territory summary;
// a refused registry's banner opens the final act. The progress window goes
// and the main window comes back before the summary is written.
TEST(FinalAct, FormingEndsWithTheSummaryAfterTheRefusalBanner)
{
    FinalActDb f;
    f.request.mode = common::Mode::Form;
    f.repeatCaseErrors = true;
    f.addRegistry(1, "0", 1200);
    f.addRegistry(2, "1", 700);
    f.addCase({.idIll = 1, .repn = 1, .ocncost = 1200});
    f.addCase({.idIll = 2, .repn = 2, .ocncost = 700});
    auto& totals = f.run.act.actTotals;
    totals.invoiceLocal = rub(1200);
    totals.invoiceInog = rub(700);
    f.run.exchange.repnLocal = 1;
    f.run.exchange.repnInog = 2;
    // Starts on the local registry; the stage must leave it at 2, the out-of-territory one.
    f.run.exchange.curRepn = 1;
    f.write();

    EXPECT_FALSE(f.act.isOpen());
    EXPECT_EQ(f.run.exchange.curRepn, 2);
    const std::string stars(83, '*');
    // This is the whole act: forming writes neither a verdict nor an insurers' table. Invoice and
    // calculation agree in both halves, so no difference line appears either.
    EXPECT_EQ(f.actLines(), (std::vector<std::string>{
                                stars,
                                "********  Обнаружены ошибки, из-за которых реестр не может быть принят!   *********",
                                stars,
                                "",
                                "Общая сумма по отчету: ",
                                "По местным: ",
                                "         Сумма по счету: 1 200.00р.",
                                "         Сумма с учётом МЭК: 1 200.00р.",
                                "         Сумма по расчетам: 1 200.00р.",
                                "",
                                "По иногородним: ",
                                "         Сумма по счету: 700.00р.",
                                "         Сумма с учётом МЭК: 700.00р.",
                                "         Сумма по расчетам: 700.00р.",
                            }));
    EXPECT_EQ(f.ui.journal(), (std::vector<std::string>{"progress.close", "main.restore"}));
    f.ui.verify();
}

// A database error on the way ends the stage with the act closed and what
// was written before it on disk.
TEST(FinalAct, ADatabaseErrorLeavesTheActClosedWithItsLines)
{
    FinalActDb f;
    f.addRegistry(1, "0", 0);
    f.tr->commit();
    f.exec("drop procedure print_summary");
    // Firebird carries out a metadata change at commit, so the procedure is gone for the stage
    // from here on.
    f.tr->commit();
    EXPECT_ANY_THROW(f.write());
    EXPECT_FALSE(f.act.isOpen());
    const auto lines = f.actLines();
    ASSERT_FALSE(lines.empty());
    // The insurers' table is written before the missing procedure is called, so its closing ruler
    // is the last line to reach the disk.
    EXPECT_EQ(lines.back(), kInsurerRuler);
    EXPECT_EQ(lines.front(), "");
}
