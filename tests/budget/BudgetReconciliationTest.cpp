// The budget run's sum reconciliation: the computed sum stored with the
// registry, the act section of the cases whose register sum differs, when
// it is written and what it lists, and the computed bed days.
#include "BudgetFixture.h"
#include "BudgetCostFixture.h"
#include "budget/BudgetReconciliation.h"
#include "common/ActTable.h"
#include "common/Rounding.h"
#include "platform/text/Case.h"
#include "platform/text/Codepage.h"
#include "reception/RunOffice.h"

#include <functional>

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// The section is written when the register's version text matches the installation's version line.
// The tests put this one string on both sides and append a character where the two must differ.
const std::string kVersion = "Версия Quorin, на которой сформирован данный отчет: v.1.0.0 от 01.03.2021";

// The register of the hospital: rows from 7, history number in B, name in
// C, birth date in D, the case's sum in N; with the total row in C when
// asked, and after it a row that must never be read.
std::vector<WorkbookCell> registerCells(bool withTotalRow)
{
    std::vector<WorkbookCell> cells = {{1, 2, "Реестр"}};
    int row = 7;
    // Fills columns B, C, D and N of the current row and then moves down one. The order of the
    // calls below is therefore the order of the rows, starting at 7.
    const auto line = [&](const char* b, const char* c, const char* d, const char* n) {
        cells.push_back({row, 2, b});
        cells.push_back({row, 3, c});
        cells.push_back({row, 4, d});
        cells.push_back({row, 14, n});
        ++row;
    };
    // Against the case cost of 400 in addCases this gives 500.25 - 400 = 100.25, the first row of
    // the expected section.
    line("123", "ПЕТРОВ ПЁТР ПЕТРОВИЧ", "01.02.1970", "500.25");
    // The case cost is 250.004, which rounds to 250.00, so this patient is found, does not differ
    // and must not be listed.
    line("300", "СМИРНОВ ИВАН", "03.03.1973", "250");
    line("400", "СИДОРОВ СИДОР", "04.04.1974", "100");         // a stay of a case of two
    line("ИТОГО", "ДРУГОЙ ДРУГ", "04.04.1974", "999");         // another patient's total
    // A total row is a formula: its sum as the office gives it.
    line("ИТОГО", "СИДОРОВ СИДОР", "04.04.1974", "300.000000000001");
    // A surname alone, to go with the empty name and father in addCases. The difference is
    // negative: 90.5 - 100 = -9.5.
    line("500", "ОГЛЫ", "05.05.1975", "90.5");
    // The caption is in lower case with leading blanks, so the end of the register has to be
    // recognised regardless of both. If reading went on past it, ИВАНОВ would be found with 7
    // against 10, and the count of cases not found would drop from 1 to 0.
    if (withTotalRow) {
        line("", "  итого по реестру", "", "1240.75");
        line("200", "ИВАНОВ ИВАН", "02.02.1972", "7");
    }
    return cells;
}

// A register written once per test binary, copied into a run's folder.
std::filesystem::path registerFile(bool withTotalRow)
{
    // Static, so the files outlive the call and later cases of the same test binary can copy them.
    static TempDir dir;
    const auto path = dir / (withTotalRow ? "with.xls" : "without.xls");
    if (!std::filesystem::exists(path))
        writeWorkbook(path, registerCells(withTotalRow));
    return path;
}

// The cost belongs to the whole case and goes to stacion; stays is the number of mtl rows written
// for it.
struct Patient {
    int idIll;
    const char* nomib;
    const char* family;
    const char* name;
    const char* father;
    DateTime dr;
    double cost;
    int stays;
};

// The cases of registry 1 as the cost run leaves them.
void addCases(BudgetCostDb& f)
{
    // The costs pair with the sums in registerCells: 100.25 + 50 - 9.5 = 140.75, the total of the
    // section. The case absent from the register adds nothing to it.
    const Patient patients[] = {
        {1, "123", "ПЕТРОВ", "ПЁТР", "ПЕТРОВИЧ", day(1, 2, 1970), 400, 1},
        {2, "200", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", day(2, 2, 1972), 10, 1}, // absent from the register
        {3, "300", "СМИРНОВ", "ИВАН", "ИВАНОВИЧ", day(3, 3, 1973), 250.004, 1},
        {4, "400", "СИДОРОВ", "СИДОР", "СИДОРОВИЧ", day(4, 4, 1974), 250, 2},
        {5, "500", "ОГЛЫ", "", "", day(5, 5, 1975), 100, 1},
    };
    // Runs on across the patients to keep the mtl ids distinct, while nom_mtl restarts at 1 in
    // each case: patient 4 gets ids 4 and 5, patient 5 gets id 6.
    int stayId = 0;
    for (const Patient& p : patients) {
        f.exec("insert into stacion (id_ill, repn, family, name, father, dr, nomib, mtlcostmtl) "
               "values (:id, 1, :family, :name, :father, :dr, :nomib, :cost)",
               {{"id", p.idIll}, {"family", p.family}, {"name", p.name}, {"father", p.father}, {"dr", p.dr},
                {"nomib", p.nomib}, {"cost", p.cost}});
        // Each stay carries 3 bed days in kdoms. The five cases have 1 + 1 + 1 + 2 + 1 = 6 stays,
        // hence the 18 computed bed days expected later.
        for (int n = 1; n <= p.stays; ++n)
            f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, kdoms) values (:id, :id_ill, 1, :n, 2, 3)",
                   {{"id", ++stayId}, {"id_ill", p.idIll}, {"n", n}});
    }
}

std::string row(const std::string& nomib, const std::string& name, const std::string& lpu, const std::string& miac,
                const std::string& difference)
{
    // The widths add up to 86, and six bars make 92, the length of the ruler. A change to one
    // column has to be carried into the heading, the ruler and the total line.
    return common::actTableRow({{nomib, 10}, {name, 30}, {lpu, 15}, {miac, 15}, {difference, 16}});
}

std::vector<std::string> sectionOf(const std::string& difference, const std::vector<std::string>& rows,
                                   const std::string& total)
{
    const std::string ruler(92, '-');
    std::vector<std::string> lines = {
        "Обнаружена разница в сумме по ошибкам и в расчитанной сумме: " + difference,
        "В связи с этим проведено сравнение реестров пролеченных больных, предоставленного ЛПУ и",
        "сформированного в МИАЦ.",
        "Получены следующие результаты:",
        ruler,
        "|  Ист.бол.|                  Фамилия И.О.|    Сумма в ЛПУ|   Сумма в МИАЦ|Разница в суммах|",
        ruler};
    lines.insert(lines.end(), rows.begin(), rows.end());
    // The total's caption spans the first four columns with the three bars between them: 10 + 30 +
    // 15 + 15 + 3 = 73.
    lines.insert(lines.end(), {ruler, "|" + common::rightAligned("ИТОГО", 73) + "|" + common::rightAligned(total, 16) + "|",
                               ruler});
    return lines;
}

// The section over addCases: ИВАНОВ, absent from the register, is counted.
std::vector<std::string> section(const std::string& difference)
{
    // The first row is spelled out by hand, so the layout is checked against text that actTableRow
    // did not produce. СИДОРОВ is compared by his total row, 300, not by the single stay of 100.
    // Empty names still leave both dots of the initials.
    auto lines = sectionOf(difference,
                           {"|       123|                   ПЕТРОВ П.П.|         500.25|            400|          100.25|",
                            row("400", "СИДОРОВ С.С.", "300", "250", "50"), row("500", "ОГЛЫ ..", "90.5", "100", "-9.5")},
                           "140.75");
    lines.push_back("Случаев, не найденных в реестре ЛПУ: 1");
    return lines;
}

// The reconciliation alone, over what the cost run added up: the act it
// wrote and the totals it left.
struct Reconciled {
    std::vector<std::string> act;
    budget::BudgetTotals totals;
};

// The caller prepares the version line, the registry and the register workbook beforehand. The
// version text is set here as the register would have given it, so a section depends on the sums
// alone.
Reconciled reconcile(BudgetCostDb& f, double computed)
{
    auto ctx = f.budgetContext();
    ctx->office = &sharedOffice();
    budget::BudgetRun run{*ctx, {}, {}};
    run.state.registerVersionText = kVersion;
    run.state.totals.budgetComputedTotal = Money::fromDouble(computed);
    auto stage = budget::checkStageOf(run);
    budget::budgetReconciliation(stage);
    // Closed before the file is read back, so that the lines written are all in it.
    ctx->act.close();
    return {readActLines(f.dir / "act.txt"), run.state.totals};
}

} // namespace

// A negative amount is rounded as its magnitude is: an exact one stays.
TEST(BudgetReconciliation, TheComparisonsRoundNegativeAmountsAsTheirMagnitude)
{
    // Adding a half kopeck to the signed amount and truncating would turn -0.01 into 0 and -9.5
    // into -9.49. Working on the magnitude keeps both, and still takes -0.015 to -0.02 and -0.004
    // to 0.
    const std::pair<double, double> cases[] = {{100.004, 100},  {100.005, 100.01}, {0.005, 0.01},   {-0.01, -0.01},
                                               {-0.02, -0.02},  {-0.015, -0.02},   {-0.004, 0},     {-9.5, -9.5},
                                               {-1.6, -1.6},    {-500.95, -500.95}};
    for (const auto& [x, rounded] : cases)
        EXPECT_EQ(common::roundKopecksPlusHalfTruncated(x), rounded) << x;
}

TEST(BudgetReconciliation, TheSectionListsTheCasesWhoseRegisterSumDiffers)
{
    struct Case {
        const char* name;
        Mode mode;
        std::optional<double> invoice; // SUM_SF; none: no registry row at all
        double computed;               // what the cost run added up
        std::vector<std::string> act;
        std::optional<double> sumDbf;
        std::string version = kVersion;
        bool withTotalRow = true;
        bool registerOpen = false;     // the checks left the register open
    };
    // One kopeck either way is enough for a section, and 0.005 rounds up to one. 100.0249 is first
    // rounded to 100.02, hence -0.02. Forming and a foreign version write no section, yet the
    // computed sum is stored with the registry in those cases too.
    const std::vector<Case> cases = {
        {"forming", Mode::Form, std::nullopt, 100.02, {}, 100.02},
        {"a difference of -0.01", Mode::Accept, 100, 100.01, section("-0.01"), 100.01},
        {"a difference of -0.02", Mode::Accept, 100, 100.0249, section("-0.02"), 100.02},
        {"a difference of +0.005", Mode::Accept, 100.005, 100, section("0.01"), 100},
        {"a register of another version", Mode::Accept, 100, 100.02, {}, 100.02, kVersion + "1"},
        {"a register without its total row", Mode::Accept, 100, 100.02, section("-0.02"), 100.02, kVersion, false},
        {"the register the checks opened", Mode::Accept, 100, 100.02, section("-0.02"), 100.02, kVersion, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetCostDb f;
        f.request.mode = c.mode;
        f.dm.versionLine = kVersion;
        f.registry(1, c.mode == Mode::Accept ? c.invoice : std::nullopt);
        addCases(f);
        // Every case gets its own copy, as the workbook is opened from the run's folder.
        std::filesystem::copy_file(registerFile(c.withTotalRow), std::filesystem::path(f.request.folder) / "SREESTR1.XLS");
        auto ctx = f.budgetContext();
        ctx->office = &sharedOffice();
        if (c.registerOpen)
            reception::openRunWorkbook(*ctx, std::filesystem::path(f.request.folder) / "SREESTR1.XLS");
        budget::BudgetRun run{*ctx, {}, {}};
        // The blanks around the version must not count as a difference: the cases with the same
        // version still expect their section.
        run.state.registerVersionText = " " + c.version + " ";
        // An arbitrary figure, unlike the 18 computed days, to show that the invoice's bed days
        // are carried over into the totals and not recalculated.
        run.state.invoiceBedDays = 42;
        auto& totals = run.state.totals;
        totals.budgetComputedTotal = Money::fromDouble(c.computed);

        auto stage = budget::checkStageOf(run);
        budget::budgetReconciliation(stage);

        ctx->act.close();
        EXPECT_EQ(readActLines(f.dir / "act.txt"), c.act);
        EXPECT_EQ(run.state.budgetActClean, c.act.empty());
        // Holds whether the checks had opened the register or not: the reconciliation leaves no
        // workbook open behind it.
        EXPECT_TRUE(ctx->workbooks.empty());
        EXPECT_EQ(f.rows("select sum_dbf from reports where repn = 1")[0]["SUM_DBF"].optDouble(), c.sumDbf);
        EXPECT_EQ(totals.budgetInvoiceSum, Money::fromDouble(c.mode == Mode::Accept ? c.invoice.value_or(0) : 0));
        EXPECT_EQ(totals.budgetComputedSum, common::roundKopecksHalfAwayFromZero(c.computed));
        EXPECT_EQ(totals.budgetComputedBedDays, 18);
        EXPECT_EQ(totals.budgetInvoiceBedDays, 42);
    }
}

// A package whose names are in the DOS code page while its table says
// Windows: the load stores them garbled and upper-cased ("Ю" and "О",
// "Э" and "Н" alike); the case is found and printed as the hospital wrote it.
TEST(BudgetReconciliation, NamesWrittenInTheDosCodePageAreComparedAsWritten)
{
    // Encodes the name in CP866 and reads the bytes as CP1251. "Ю" is 0x9E, read as "ћ";
    // upper-casing makes it "Ћ", 0x8E, which is "О" in CP866. The stored name alone therefore
    // cannot tell the two letters apart.
    const auto dos = [](const char* name) { return text::fromCp1251(text::toCp866(name)); };
    BudgetCostDb f;
    f.request.mode = Mode::Accept;
    f.dm.versionLine = kVersion;
    f.registry(1, 100);
    f.exec("insert into stacion (id_ill, repn, family, name, father, dr, nomib, mtlcostmtl) "
           "values (1, 1, :family, :name, :father, :dr, '123', 400)",
           {{"family", text::upperCase(dos("Григорьев"))}, {"name", text::upperCase(dos("Юрий"))},
            {"father", text::upperCase(dos("Эдуардович"))}, {"dr", day(1, 2, 1970)}});
    f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, kdoms) values (1, 1, 1, 1, 2, 3)", {});
    const std::filesystem::path folder = f.request.folder;
    DbfRow written = localCase(1, march(20));
    written["FAMILY"] = dos("Григорьев");
    written["NAME"] = dos("Юрий");
    written["FATHER"] = dos("Эдуардович");
    DbfTable stacion = budgetDbfPackage()["stacion.dbf"];
    stacion.rows = {written};
    // Writing the garbled text as CP1251 puts the original CP866 bytes into the file. Unlike the
    // database row these names were not upper-cased, so their letters can still be recovered.
    writeDbfTable(folder / "stacion.dbf", stacion, dbf::CodePage::Cp1251);
    writeWorkbook(folder / "SREESTR1.XLS", {{7, 2, "123"}, {7, 3, "ГРИГОРЬЕВ ЮРИЙ ЭДУАРДОВИЧ"}, {7, 4, "01.02.1970"},
                                            {7, 14, "500.25"}, {8, 3, "ИТОГО"}});
    // The invoice of 100 less the computed 400 gives -300. There is no line of cases not found,
    // which shows that the garbled case was matched.
    EXPECT_EQ(reconcile(f, 400).act,
              sectionOf("-300", {row("123", "ГРИГОРЬЕВ Ю.Э.", "500.25", "400", "100.25")}, "100.25"));
}

TEST(BudgetReconciliation, AMissingRegistryRowLeavesTheSumsAlone)
{
    BudgetCostDb f;
    f.dm.versionLine = kVersion;
    // The current registry is named but no row is created for it. The reconciliation must not
    // insert one, and the invoice sum stays zero while the computed sum is still passed on.
    f.run.exchange.curRepn = 1;
    const Reconciled r = reconcile(f, 50);
    EXPECT_TRUE(r.act.empty());
    EXPECT_TRUE(f.rows("select * from reports").empty());
    EXPECT_EQ(r.totals.budgetInvoiceSum, Money());
    EXPECT_EQ(r.totals.budgetComputedSum, Money::fromDouble(50));
}

TEST(BudgetReconciliation, ABedDayCountsInTheLatestAcceptedVersionOfItsCase)
{
    BudgetCostDb f;
    f.request.mode = Mode::Form;
    const auto report = [&](int repn, int prNov, int accepted, int month) {
        f.exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, pr_nov, see1, see2) "
               "values (:repn, 7, 2, 1, '0', :b, :pr_nov, :see, :see)",
               {{"repn", repn}, {"b", day(1, month)}, {"pr_nov", prNov}, {"see", accepted}});
    };
    // One stay per case, sharing its id. The idcase is what ties the versions of a case together
    // across registries; without one a case has no other version.
    const auto stay = [&](int idIll, int repn, std::optional<int> idcase, int kdoms) {
        f.exec("insert into stacion (id_ill, repn, idcase) values (:id, :repn, :idcase)",
               {{"id", idIll}, {"repn", repn}, {"idcase", idcase}});
        f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, kdoms) values (:id, :id, :repn, 1, 2, :kdoms)",
               {{"id", idIll}, {"repn", repn}, {"kdoms", kdoms}});
    };
    report(1, 0, 0, 3);
    report(2, 1, 1, 3); // accepted and newer
    report(3, 2, 0, 3); // newer, not accepted
    report(4, 2, 1, 2); // accepted, newer, another month
    // Case 77 drops out because registry 2 is newer, accepted and of the same month. The other
    // three count: 3 with no idcase, 4 because registry 3 is not accepted, 2 because registry 4 is
    // of another month, together 9.
    stay(1, 1, 77, 5);  // newer in registry 2: not counted here
    stay(2, 1, std::nullopt, 3);
    stay(3, 1, 88, 4);
    stay(4, 1, 99, 2);
    // The days in the other registries are large, so that one counted by mistake would be plain in
    // the sum.
    stay(21, 2, 77, 50);
    stay(31, 3, 88, 60);
    stay(41, 4, 99, 70);
    f.run.exchange.curRepn = 1;
    auto ctx = f.budgetContext();
    budget::BudgetRun run{*ctx, {}, {}};
    auto stage = budget::checkStageOf(run);
    budget::budgetReconciliation(stage);
    EXPECT_EQ(run.state.totals.budgetComputedBedDays, 9);
}

TEST(BudgetReconciliation, TheRunCostsAndReconcilesWhatItsLoadWrote)
{
    BudgetFixture f;
    f.addCase(1);
    f.acceptWithWorkbooks();
    f.dm.versionLine = "Версия программы 5.1";
    f.stages.checks = [](budget::BudgetRun&) {};
    f.stages.admissibleChecks = [](budget::BudgetRun&) {};
    // Stands in for the load and writes through the run's own transaction, where the later stages
    // find the rows. It leaves the day count and the costs unset, and must name the current
    // registry itself.
    f.stages.load = [](budget::BudgetRun& run) {
        auto& tr = run.ctx.expertise();
        execSql(tr, "insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end, sum_sf) "
                    "values (1, 7, 2, 1, '0', :b, :e, 12345.67)",
                {{"b", march(1)}, {"e", march(31)}});
        execSql(tr, "insert into stacion (id_ill, repn, in_stac, out_stac) values (1, 1, :b, :e)",
                {{"b", march(1)}, {"e", march(5)}});
        execSql(tr, "insert into mtl (id, id_ill, repn, nom_mtl, oplat, vidmtl, profile, kod_mes, startd, finish) "
                    "values (1, 1, 1, 1, 2, 0, 10, '0', :b, :e)",
                {{"b", march(1)}, {"e", march(5)}});
        run.ctx.run.exchange.curRepn = 1;
    };
    f.receive();
    // The load did not write this value, so it shows that the cost run took place: 1 to 5 March
    // gives 4 days.
    EXPECT_EQ(f.rows("select kdfmtl from mtl")[0]["KDFMTL"].toInt(), 4);
    EXPECT_EQ(f.rows("select sum_dbf from reports")[0]["SUM_DBF"].toDouble(), 0);
    const auto lines = readActLines(f.run.act.actFilePath);
    const auto first = std::find(lines.begin(), lines.end(),
                                 "Обнаружена разница в сумме по ошибкам и в расчитанной сумме: 12345.67");
    // Guards the range below: a heading that was not found leaves a distance of 0, and first + 10
    // would run past the end.
    ASSERT_GE(lines.end() - first, 10);
    const std::string ruler(92, '-');
    // From the ruler above the column heading to the one under the total. Two rulers in a row mean
    // that no case is listed. The argument of section does not matter here, as element 5 is the
    // column heading.
    EXPECT_EQ(std::vector<std::string>(first + 4, first + 10),
              (std::vector<std::string>{ruler, section("0")[5], ruler, ruler,
                                        "|" + common::rightAligned("ИТОГО", 73) + "|" + common::rightAligned("0", 16) + "|",
                                        ruler}));
}
