#include "ActsDb.h"
#include "CostRunFixture.h"
#include "OtherRegistries.h"
#include "costing/Ksg.h"
#include "platform/core/GeneralNumber.h"
#include "reception/CostRunQueries.h"

#include <stdexcept>

#include <algorithm>

using namespace quorin;
using namespace quorin::reception;
using common::Mode;
using common::Role;
using test::CaseSpec;

namespace {

// The registry rows the fixture's connection has updated so far.
std::int64_t registryWrites(test::CostRunDb& f)
{
    db::Transaction tr(*f.connection);
    const auto count = test::querySql(tr, "select cast(coalesce(sum(r.mon$record_updates), 0) as integer) n\n"
                                          "from mon$attachments a\n"
                                          "join mon$table_stats t on t.mon$stat_id = a.mon$stat_id\n"
                                          "join mon$record_stats r on r.mon$stat_id = t.mon$record_stat_id\n"
                                          "where a.mon$attachment_id = current_connection and\n"
                                          " t.mon$table_name = 'REPORTS'")
                           .at(0)["N"]
                           .toInt();
    tr.commit();
    return count;
}

const std::string comparisonRuler(92, '-');
const std::string zeroCostRuler(86, '-');

// The act lines of the local comparison and zero-cost list at the fund
// accepting: case 104 is not in the list, as the comparison has just given
// it MEK sums.
const std::vector<std::string> fundAcceptingLocalAct = {
    "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: 7000.5",
    "В связи с этим проведено сравнение реестров пролеченных больных по местному населению, предоставленного ЛПУ и",
    "сформированного в VA RAZ.",
    "Получены следующие результаты (найденные случаи будут отклонены по МЭК):",
    comparisonRuler,
    "|  Ист.бол.|                  Фамилия И.О.|    Сумма в ЛПУ|    Сумма в ОМС|Разница в суммах|",
    comparisonRuler,
    "|       102|                   ПЕТРОВ П.П.|        12000.5|          10000|          2000.5|",
    "|                                            Расхождение КД (Входящие 9, Рассчитанные 10). |",
    "|       104|                 СИДОРОВА А.С.|           5000|              0|            5000|",
    "|                                                              На данный уровень нет плана.|",
    "|                                             Расхождение КД (Входящие 10, Рассчитанные ). |",
    comparisonRuler,
    "|                                                                    ИТОГО|          7000.5|",
    comparisonRuler,
    "",
    "Внимание: некоторые записи по местному населению",
    "          были рассчитаны с нулевой стоимостью КСГ",
    zeroCostRuler,
    "|  Ист.бол.|          Фамилия И.О.|                                  Возможная ошибка|",
    zeroCostRuler,
    "|      107 |         КУЗНЕЦОВ О.И |                      На данный уровень нет плана.|",
    zeroCostRuler,
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// The fund accepting an XML registry: the stays priced, the mismatching cases
// listed with the driver's reasons and bed days, registered and sanctioned at
// once, the stay without a price listed, and the registry's sums, versions
// and the totals of the final act.
TEST(CostRun, FundAcceptingComparesListsAndSanctions)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    test::CostRunDb f;
    f.addLocalRegistry();
    auto s = f.stage();
    s.acts = acts.connection.get();
    s.actsDbOn = true;
    costRun(s, Half::Local, true);

    EXPECT_EQ(f.actLines(), fundAcceptingLocalAct);
    EXPECT_EQ(f.mtlCost(11), 10000);
    EXPECT_EQ(f.mtlCost(21), 10000);
    EXPECT_EQ(f.mtlCost(31), 9000); // MEK sums recorded: kept

    const auto& errors = f.run.checks.checkErrors;
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& [error, idIll] : {std::pair{errors[0], 2}, std::pair{errors[1], 4}}) {
        EXPECT_EQ(error.idIll, idIll);
        EXPECT_EQ(error.errorCode, 206);
        EXPECT_EQ(error.errorText, "Расхождение входящей и рассчитанной стоимостей. ");
        EXPECT_TRUE(error.keepCost);
        EXPECT_TRUE(error.processed);
        EXPECT_EQ(error.prNov, 1);
    }
    // The MEK sums are the computed costs, which the mismatch keeps.
    const auto cases = f.rows("select id_ill, sum_mek, expert from stacion where sum_mek is not null order by id_ill");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]["SUM_MEK"].toDouble(), 10000);
    EXPECT_EQ(cases[1]["SUM_MEK"].toDouble(), 500);
    EXPECT_EQ(cases[2]["SUM_MEK"].toDouble(), 0);
    const auto sanctions = acts.sanctions();
    ASSERT_EQ(sanctions.size(), 2u);
    const struct { int idcase; int smo; double sum; } expected[] = {{2, 45001, 12000.5}, {4, 45002, 5000}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& row = sanctions[i];
        EXPECT_EQ(row["idcase"].toInt(), expected[i].idcase);
        EXPECT_EQ(row["smo"].toInt(), expected[i].smo);
        EXPECT_EQ(row["s_sum"].toDouble(), expected[i].sum);
        EXPECT_EQ(row["sumv"].toDouble(), expected[i].sum);
        EXPECT_EQ(row["s_osn"].toInt(), 206);
        EXPECT_EQ(row["mcod"].toInt(), 450005);
        EXPECT_EQ(row["id_report"].toInt(), 1);
        EXPECT_EQ(row["usl_ok"].toInt(), 1);
        EXPECT_EQ(row["date_report"].toDate(), f.day(28, 2, 2021));
    }

    const auto report = f.rows("select sum_dbf, version_in, version_out from reports where repn = 1").at(0);
    EXPECT_EQ(report["SUM_DBF"].toDouble(), 29000);
    EXPECT_EQ(report["VERSION_IN"].toText(), "2.1/15");
    EXPECT_EQ(report["VERSION_OUT"].toText(), "1.0.0/7");
    const auto& totals = f.run.act.actTotals;
    EXPECT_EQ(totals.submittedLocal, Money::fromDouble(36000.5));
    EXPECT_EQ(totals.separatePartLocal, Money::fromRubles(500));
    EXPECT_EQ(totals.invoiceLocal, Money::fromDouble(35500.5));
    EXPECT_EQ(totals.computedLocal, Money::fromRubles(29000));
    EXPECT_EQ(totals.computedSum, Money());
    EXPECT_EQ(f.ui.journal(), (std::vector<std::string>{"progress.text: Расчет стоимости лечения (мест.)...",
                                                      "progress.text: Поиск разницы в суммах... "}));
    f.ui.verify();
}

// Who prices, compares, registers and sanctions: only the fund accepting and
// every forming run price; the fund and the insurers forming have an empty
// cursor, so every case then counts as unpriced; a hospital or an insurer
// accepting only reads and compares the sums.
TEST(CostRun, RolesAndModes)
{
    const struct {
        Role role;
        Mode mode;
        double stay21;          // its cost afterwards
        int comparedCases;      // rows of the comparison; -1: no comparison
        const char* zeroReason; // of stay 71; nullptr: no zero-cost list
        std::size_t errors;
        bool sanctioned;        // MEK sums written (stay 41 then leaves the list)
        double difference;
    } cases[] = {
        {Role::Hospital, Mode::Accept, 12000.5, -1, nullptr, 0, false, 5000},
        {Role::Fund, Mode::Accept, 10000, 2, "На данный уровень нет плана.", 2, true, 7000.5},
        {Role::FirstInsurer, Mode::Accept, 12000.5, -1, nullptr, 0, false, 5000},
        {Role::Hospital, Mode::Form, 10000, 2, "На данный уровень нет плана.", 2, true, 7000.5},
        {Role::Fund, Mode::Form, 12000.5, 3, "нет КСГ", 3, false, 5000},
        {Role::SecondInsurer, Mode::Form, 12000.5, 3, "нет КСГ", 3, false, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.role)) + "/" + std::to_string(static_cast<int>(c.mode)));
        test::CostRunDb f;
        f.request.role = c.role;
        f.request.mode = c.mode;
        f.addLocalRegistry();
        auto s = f.stage();
        costRun(s, Half::Local, true);
        const auto lines = f.actLines();

        EXPECT_EQ(f.mtlCost(21), c.stay21);
        const auto opening = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("Обнаружена разница в сумме");
        });
        if (c.comparedCases < 0) {
            EXPECT_EQ(opening, lines.end());
        } else {
            ASSERT_NE(opening, lines.end());
            EXPECT_EQ(*opening, "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: " +
                                    generalNumberText(c.difference));
            const auto rowsOfCases = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.size() > 11 && l[0] == '|' && l[11] == '|' && l.find("Ист.бол.") == std::string::npos;
            });
            EXPECT_EQ(rowsOfCases, c.comparedCases + (c.zeroReason ? (c.sanctioned ? 1 : 2) : 0));
        }
        const auto zeroRow = [&lines](const char* nomib) {
            return std::find_if(lines.begin(), lines.end(),
                                [nomib](const std::string& l) { return l.starts_with("|      " + std::string(nomib) + " |"); });
        };
        if (c.zeroReason) {
            ASSERT_NE(zeroRow("107"), lines.end());
            EXPECT_TRUE(zeroRow("107")->ends_with(std::string(c.zeroReason) + "|")) << *zeroRow("107");
            EXPECT_EQ(zeroRow("104") == lines.end(), c.sanctioned);
        } else {
            EXPECT_EQ(zeroRow("107"), lines.end());
        }
        EXPECT_EQ(f.run.checks.checkErrors.size(), c.errors);
        EXPECT_EQ(f.rows("select * from stacion where id_ill = 2 and sum_mek is not null").size(), c.sanctioned ? 1u : 0u);
        // The sums are read and the registry brought up to date in every case.
        EXPECT_EQ(f.run.act.actTotals.submittedLocal, Money::fromDouble(36000.5));
        EXPECT_EQ(f.rows("select version_in from reports where repn = 1").at(0)["VERSION_IN"].toText(), "2.1/15");
        f.ui.verify();
    }
}

// A DBF registry: its stays carry no submitted cost, so the hospital's total
// is the one its workbooks gave the registry row, as the accept mode leaves
// the exchange flag at the cost run; the computed sum is stored as SUM_DBF.
// No case can be compared: the fund gets the comparison's frame around an
// empty table.
TEST(CostRun, DbfRegistryTakesTheWorkbookTotal)
{
    const struct {
        Role role;
        double computed;
        std::vector<std::string> comparison;
    } cases[] = {
        {Role::Hospital, 31000.5, {}},
        {Role::Fund, 29000,
         {"Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: 1000",
          "В связи с этим проведено сравнение реестров пролеченных больных по местному населению, предоставленного "
          "ЛПУ и",
          "сформированного в VA RAZ.", "Получены следующие результаты (найденные случаи будут отклонены по МЭК):",
          comparisonRuler, "|  Ист.бол.|                  Фамилия И.О.|    Сумма в ЛПУ|    Сумма в ОМС|Разница в суммах|",
          comparisonRuler, comparisonRuler,
          "|                                                                    ИТОГО|               0|",
          comparisonRuler}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        test::CostRunDb f;
        f.request.role = c.role;
        f.addLocalRegistry();
        f.exec("update mtl set cost_sf = null");
        f.exec("update reports set sum_sf = 30000");
        f.run.exchange.patients.clear();
        f.run.exchange.sourceFormat = common::SourceFormat::Dbf;
        f.run.exchange.dbfPackageRepn = 1; // the DBF load made it
        f.run.act.fileVersions.clear();
        auto s = f.stage();
        costRun(s, Half::Local, true);

        auto lines = f.actLines();
        lines.erase(std::find(lines.begin(), lines.end(), ""), lines.end()); // the zero-cost list
        EXPECT_EQ(lines, c.comparison);
        EXPECT_EQ(f.run.act.actTotals.submittedLocal, Money::fromRubles(30000));
        EXPECT_EQ(f.run.act.actTotals.invoiceLocal, Money::fromRubles(30000));
        EXPECT_EQ(f.run.act.actTotals.computedLocal, Money::fromDouble(c.computed));
        const auto report = f.rows("select sum_dbf, version_in from reports where repn = 1").at(0);
        EXPECT_EQ(report["SUM_DBF"].toDouble(), c.computed);
        EXPECT_EQ(report["VERSION_IN"].textOr("-"), "");
        EXPECT_TRUE(f.run.checks.checkErrors.empty());
        f.ui.verify();
    }
}

// A DBF package's half has no loaded case to compare with: its comparison
// (the workbook total above the computed one) reads no case of the
// registry, so the half reads as many cases as one whose totals agree.
TEST(CostRun, ADbfHalfsComparisonReadsNoCase)
{
    const auto casesRead = [](double workbookTotal) {
        test::CostRunDb f;
        f.addLocalRegistry();
        f.exec("update mtl set cost_sf = null");
        f.exec("update reports set sum_sf = :s", {{"s", workbookTotal}});
        f.run.exchange.patients.clear();
        f.run.exchange.sourceFormat = common::SourceFormat::Dbf;
        f.run.exchange.dbfPackageRepn = 1;
        auto s = f.stage();
        const auto reads = test::readsDuring(*f.connection, [&] { costRun(s, Half::Local, true); });
        const auto lines = f.actLines();
        const bool compared = std::ranges::any_of(lines, [](const std::string& l) { return l.starts_with("Обнаружена"); });
        EXPECT_EQ(compared, workbookTotal != 29000) << workbookTotal;
        return reads.at("STACION");
    };
    EXPECT_EQ(casesRead(30000), casesRead(29000));
}

// A computed cost summed in floating point prints as the amount it is: the
// comparison's computed cost, its difference and their total read "5462.8"
// and "-500.95", not "5462.80000000001" and "-500.950000000006".
TEST(CostRun, TheComparisonPrintsAmountsWithoutTheNoiseOfTheirSums)
{
    test::CostRunDb f;
    f.addRegistry(1, "0", 4961.85);
    f.addCase({.idIll = 1, .nomib = "101", .submitted = 4961.85, .ocncost = 5462.8});
    f.exec("update stacion set mtlcostmtl = :v where id_ill = 1", {{"v", 5462.8 + 6e-12}});
    auto s = f.stage();
    // The stays keep their costs and the case its sum.
    s.ksgSeams.groupKsg2021 = [](costing::CostDriver&, const db::Row&) {};
    s.ksgSeams.finishCaseKsg = [](costing::CostDriver&) {};
    costRun(s, Half::Local, true);

    const auto lines = f.actLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: -500.95");
    EXPECT_TRUE(has(lines, "|       101|                   ИВАНОВ И.И.|        4961.85|         5462.8|         -500.95|"));
    EXPECT_TRUE(has(lines, "|                                                                    ИТОГО|         -500.95|"));
}

// An error on a stay ends the local loop with a box; the stays before it are
// priced, the ones after it not, and the reconciliation goes on over what
// was priced.
TEST(CostRun, LocalLoopErrorIsShownAndTheReconciliationGoesOn)
{
    test::CostRunDb f;
    f.addLocalRegistry();
    f.ui.expectMessage("Ошибка при расчёте - ПЕТРОВ ПЁТР ПЕТРОВИЧ 01.01.1980\nнет тарифа");
    auto s = f.stage();
    s.ksgSeams.groupKsg2021 = [](costing::CostDriver& d, const db::Row& row) {
        if (row["ID_ILL"].toInt() == 2)
            throw std::runtime_error("нет тарифа");
        costing::groupKsg2021(d, row);
    };
    costRun(s, Half::Local, true);

    EXPECT_EQ(f.mtlCost(11), 10000);
    EXPECT_EQ(f.mtlCost(21), 12000.5);
    EXPECT_EQ(f.mtlCost(41), 0);
    const auto lines = f.actLines();
    EXPECT_TRUE(has(lines, "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: 5000"));
    EXPECT_TRUE(has(lines, "|       102|                   ПЕТРОВ П.П.|        12000.5|              0|         12000.5|"));
    EXPECT_TRUE(has(lines, "|                                                                    ИТОГО|         17000.5|"));
    EXPECT_TRUE(has(lines, "|      107 |         КУЗНЕЦОВ О.И |                                           нет КСГ|"));
    EXPECT_EQ(f.run.checks.checkErrors.size(), 2u);
    EXPECT_EQ(f.run.act.actTotals.computedLocal, Money::fromDouble(31000.5));
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.text.find("select"), std::string::npos); // a box shows no statement
}

// The out-of-territory half at the fund accepting: its own texts, its priced
// stays committed before the reconciliation, the registry sums of both
// halves brought up to date, each once; its error passes on.
TEST(CostRun, OutOfTerritoryHalf)
{
    test::CostRunDb f;
    f.addRegistry(1, "0", 1000);
    f.addCase({.idIll = 1, .nomib = "101", .submitted = 1000, .ocncost = 1000});
    auto s = f.stage();
    costRun(s, Half::Local, false);
    EXPECT_EQ(f.run.act.actTotals.computedLocal, Money());

    f.addRegistry(2, "1", 17000.5);
    f.addCase({.idIll = 5, .repn = 2, .nomib = "105", .family = "ПЕТРОВ", .name = "ПЁТР", .father = "ПЕТРОВИЧ",
               .submitted = 12000.5, .ocncost = 12000.5, .kdIn = 9});
    f.addCase({.idIll = 6, .repn = 2, .nomib = "106", .family = "СИДОРОВА", .name = "АННА", .father = "СЕРГЕЕВНА",
               .submitted = 5000, .ocncost = 0, .profilBed = 41});
    int reopened = 0;
    s.reopenHospitalList = [&] { ++reopened; };
    const auto writesBefore = registryWrites(f);
    costRun(s, Half::Inog, true);
    // Its own registry's computed sum, then each registry's sums once.
    EXPECT_EQ(registryWrites(f) - writesBefore, 3);

    EXPECT_EQ(reopened, 2); // before the loop and after its commit
    EXPECT_EQ(f.actLines(), (std::vector<std::string>{
        "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по иногороднему населению: 7000.5",
        "В связи с этим проведено сравнение реестров пролеченных больных по иногороднему населению, предоставленного ЛПУ и",
        "сформированного в VA RAZ.",
        "Получены следующие результаты (разницы в сумме будут отклонены по МЭК):",
        comparisonRuler,
        "|  Ист.бол.|                  Фамилия И.О.|    Сумма в ЛПУ|    Сумма в ОМС|Разница в суммах|",
        comparisonRuler,
        "|       105|                   ПЕТРОВ П.П.|        12000.5|          10000|          2000.5|",
        "|                                            Расхождение КД (Входящие 9, Рассчитанные 10). |",
        "|       106|                 СИДОРОВА А.С.|           5000|              0|            5000|",
        "|                                                              На данный уровень нет плана.|",
        "|                                             Расхождение КД (Входящие 10, Рассчитанные ). |",
        comparisonRuler,
        "|                                                                    ИТОГО|          7000.5|",
        comparisonRuler,
    }));
    EXPECT_EQ(f.ui.journal(), (std::vector<std::string>{"progress.text: Расчет стоимости лечения (иног.)...",
                                                        "progress.text: Поиск разницы в суммах..."}));
    const auto& totals = f.run.act.actTotals;
    EXPECT_EQ(totals.submittedInog, Money::fromDouble(17000.5));
    EXPECT_EQ(totals.invoiceInog, Money::fromDouble(17000.5));
    // Both halves' registries have their sums, the local one although its
    // half had no data.
    const auto sums = f.rows("select repn, sum_dbf from reports order by repn");
    EXPECT_EQ(sums[0]["SUM_DBF"].toDouble(), 1000);
    EXPECT_EQ(sums[1]["SUM_DBF"].toDouble(), 10000);
    // The loop's prices were committed; the reconciliation's writes were not.
    f.tr->rollback();
    EXPECT_EQ(f.mtlCost(51), 10000);
    EXPECT_TRUE(f.rows("select sum_dbf from reports where repn = 2").at(0)["SUM_DBF"].isNull());
    EXPECT_TRUE(f.rows("select * from stacion where sum_mek is not null").empty());
    f.ui.verify();
}

TEST(CostRun, OutOfTerritoryLoopErrorPasses)
{
    test::CostRunDb f;
    f.addRegistry(2, "1", 1000);
    f.addCase({.idIll = 5, .repn = 2, .nomib = "105"});
    auto s = f.stage();
    s.ksgSeams.groupKsg2021 = [](costing::CostDriver&, const db::Row&) { throw std::runtime_error("нет тарифа"); };
    EXPECT_THROW(costRun(s, Half::Inog, true), std::runtime_error);
    EXPECT_TRUE(f.actLines().empty());
    f.ui.verify();
}

// The out-of-territory zero-cost list comes in every role and mode; with an
// empty list of registries the half finds nothing.
TEST(CostRun, OutOfTerritoryZeroCostListInEveryRole)
{
    for (const Role role : {Role::Hospital, Role::FirstInsurer}) {
        for (const bool withRegistry : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(role)) + (withRegistry ? " registry" : " none"));
            test::CostRunDb f;
            f.request.role = role;
            if (withRegistry) {
                f.addRegistry(2, "1", 5000);
                f.addCase({.idIll = 6, .repn = 2, .nomib = "106", .family = "СИДОРОВА", .name = "АННА",
                           .father = "", .submitted = 5000, .ocncost = 0});
                f.exec("update mtl set calc_comment = 'нет КСГ'");
            }
            auto s = f.stage();
            costRun(s, Half::Inog, withRegistry);
            const auto lines = f.actLines();
            if (withRegistry) {
                ASSERT_EQ(lines.size(), 8u);
                EXPECT_EQ(lines[1], "Внимание: некоторые записи по иногороднему населению");
                EXPECT_EQ(lines[2], "          были рассчитаны с нулевой стоимостью");
                EXPECT_EQ(lines[6], "|      106 |          СИДОРОВА А. |                                           нет КСГ|");
            } else {
                EXPECT_TRUE(lines.empty());
            }
            EXPECT_EQ(f.run.act.actTotals.submittedInog, Money::fromRubles(withRegistry ? 5000 : 0));
            f.ui.verify();
        }
    }
}

// A stay that no KSG fits (KSG "0", paid by its services) is in the zero-cost
// list with that reason, unless the cost run or its comment gives another.
TEST(CostRun, AStayNoKsgFitsIsListedAsSuch)
{
    {
        SCOPED_TRACE("priced by the fund");
        test::CostRunDb f;
        f.addRegistry(1, "0", 0);
        f.addCase({.idIll = 1, .nomib = "101", .submitted = 0, .ocncost = 0});
        f.exec("update mtl set stac_diag = 'K35.8' where id = 11");
        auto s = f.stage();
        costRun(s, Half::Local, true);
        EXPECT_EQ(f.rows("select ksg_id from mtl where id = 11").at(0)["KSG_ID"].toText(), "0");
        const auto lines = f.actLines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[6], "|      101 |           ИВАНОВ И.И |                                    не найдена КСГ|");
        f.ui.verify();
    }
    {
        SCOPED_TRACE("as loaded, at a hospital");
        test::CostRunDb f;
        f.request.role = Role::Hospital;
        f.addRegistry(2, "1", 0);
        // Listed in the order of the patients' names.
        const struct {
            const char* family;
            const char* comment;
            const char* reason;
        } stays[] = {
            {"АЛЕКСЕЕВ", "Нулевая стоимость КСГ в случае. ; ZERO(0<100)", "не найдена КСГ"},
            {"БОРИСОВ", nullptr, "не найдена КСГ"},
            {"ВАСИЛЬЕВ", "КСГ ds18.001 игнорируется", "КСГ ds18.001 игнорируется"},
        };
        int idIll = 0;
        for (const auto& stay : stays) {
            ++idIll;
            f.addCase({.idIll = idIll, .repn = 2, .family = stay.family, .submitted = 0, .ocncost = 0});
            f.exec("update mtl set ksg_id = '0', calc_comment = :c where id_ill = :id",
                   {{"c", stay.comment ? db::Value(stay.comment) : db::Value()}, {"id", idIll}});
        }
        auto s = f.stage();
        costRun(s, Half::Inog, true);
        const auto lines = f.actLines();
        ASSERT_EQ(lines.size(), 7u + std::size(stays));
        for (std::size_t i = 0; i < std::size(stays); ++i)
            EXPECT_TRUE(lines[6 + i].ends_with(std::string(stays[i].reason) + "|")) << lines[6 + i];
        f.ui.verify();
    }
}

// The sum query counts each case in its latest version among the half's
// registries; the zero-cost query lists the unpriced stays of cases without
// MEK sums in their latest version among the accepted registries.
TEST(CostRun, QueriesTakeTheLatestVersion)
{
    test::CostRunDb f;
    f.addRegistry(1, "0", 0);
    f.addRegistry(3, "0", 0, 0, 2);
    f.addRegistry(4, "0", 0, 0, 3);
    f.exec("update reports set date_beg = :d where repn = 4", {{"d", f.day(1, 3, 2021)}});
    f.addCase({.idIll = 1, .repn = 1, .ocncost = 100, .idcase = 77});  // replaced by case 2
    f.addCase({.idIll = 2, .repn = 3, .ocncost = 150, .idcase = 77});
    f.addCase({.idIll = 3, .repn = 1, .ocncost = 20});                  // no IDCASE: its own version
    f.addCase({.idIll = 4, .repn = 4, .ocncost = 1000, .idcase = 77});  // another month
    f.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, ocncost, cost_sf) values (32, 3, 1, 2, 6, 7, 7)");
    const auto sums = registrySums(*f.tr, repnsOrLast<8>(f.run.exchange.repnsLocal));
    EXPECT_EQ(sums.computed, Money::fromRubles(1170));
    EXPECT_EQ(sums.submitted, Money::fromRubles(30000));
    EXPECT_EQ(sums.computed, registrySums(*f.tr, {1, 3, 4, 4, 4, 4, 4, 4}).computed);

    const struct {
        const char* what;
        const char* ksgId;
        std::optional<double> ocncost;
        std::optional<double> appCost;
        std::optional<double> serviceCost;
        std::optional<double> sumMek;
        bool listed;
    } cases[] = {
        {"no price", nullptr, 0, std::nullopt, std::nullopt, std::nullopt, true},
        {"no cost at all", nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"the app cost only", nullptr, 300, 300, std::nullopt, std::nullopt, true},
        {"the services' cost only", nullptr, 400, std::nullopt, 400, std::nullopt, true},
        {"some other cost", nullptr, 500, 300, 400, std::nullopt, false},
        {"a KSG", "st1", 0, std::nullopt, std::nullopt, std::nullopt, false},
        {"no KSG fits", "0", 0, std::nullopt, std::nullopt, std::nullopt, true},
        {"no KSG fits, paid by its services", "0", 400, std::nullopt, 400, std::nullopt, true},
        {"MEK sums recorded", nullptr, 0, std::nullopt, std::nullopt, 10, false},
    };
    int idIll = 10;
    for (const auto& c : cases) {
        ++idIll;
        f.addCase({.idIll = idIll, .repn = 1, .family = c.what});
        f.exec("update mtl set ksg_id = :k, ocncost = :o, app_cost = :a where id_ill = :id",
               {{"k", c.ksgId ? db::Value(c.ksgId) : db::Value()}, {"o", c.ocncost}, {"a", c.appCost}, {"id", idIll}});
        f.exec("update stacion set sum_mek = :s where id_ill = :id", {{"s", c.sumMek}, {"id", idIll}});
        if (c.serviceCost)
            f.exec("insert into operat (id_ill, repn, nom_mtl, cost) values (:id, 1, 1, :c)",
                   {{"id", idIll}, {"c", *c.serviceCost}});
    }
    // A version that an accepted registry replaced, and one that a registry
    // not yet accepted would replace.
    f.addCase({.idIll = 30, .repn = 1, .family = "замещён", .ocncost = 0, .idcase = 88});
    f.addCase({.idIll = 31, .repn = 3, .ocncost = 10, .idcase = 88});
    f.addCase({.idIll = 40, .repn = 1, .family = "последний", .ocncost = 0, .idcase = 99});
    f.addCase({.idIll = 41, .repn = 3, .ocncost = 10, .idcase = 99});
    f.exec("update reports set see1 = 1, see2 = 1 where repn = 3");
    f.exec("update stacion set idcase = 999 where id_ill = 41"); // only 30 has a newer accepted version
    f.exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, pr_nov) values (5, 5, 1, 1, '0', :d, 9)",
           {{"d", f.day(1, 2, 2021)}});
    f.addCase({.idIll = 42, .repn = 5, .ocncost = 10, .idcase = 99});
    f.exec("update mtl set ksg_id = 'st1' where id_ill in (1, 2, 3, 4, 31, 41, 42)");

    std::vector<std::string> listed;
    for (const auto& row : zeroCostStays(*f.tr, repnsOrLast<8>(f.run.exchange.repnsLocal), common::PaymentKind::Oms))
        listed.push_back(row["FAMILY"].toText());
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.listed)
            expected.push_back(c.what);
    expected.push_back("последний");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST(CostRun, RegistryParameters)
{
    auto list = [](std::initializer_list<int> repns) {
        std::vector<common::rRepn> out;
        for (int r : repns) {
            common::rRepn entry;
            entry.repn = r;
            out.push_back(entry);
        }
        return out;
    };
    EXPECT_EQ(repnsOrLast<4>(list({})), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(repnsOrLast<4>(list({7, 8})), (std::array<std::int32_t, 4>{7, 8, 8, 8}));
    EXPECT_EQ(repnsOrZero<4>(list({7, 8})), (std::array<std::int32_t, 4>{7, 8, 0, 0}));
    EXPECT_EQ(repnsOrLast<4>(list({1, 2, 3, 4, 5})), (std::array<std::int32_t, 4>{1, 2, 3, 4}));
}

// Through the run: an error of the out-of-territory loop ends it with the
// local half's prices and sanctions committed (the run committed them after
// the out-of-territory load) and the out-of-territory prices rolled back;
// no act is shown.
TEST(CostRun, AnOutOfTerritoryLoopErrorEndsTheRun)
{
    test::CostRunDb db;
    db.addLocalRegistry();
    db.addRegistry(2, "1", 10000);
    db.addCase({.idIll = 5, .repn = 2, .nomib = "105", .ocncost = 12345});
    db.addCase({.idIll = 6, .repn = 2, .nomib = "106", .ocncost = 12345});
    db.tr->commit();

    test::ReceptionFixture f;
    f.dm.setExpertiseDatabase((db.dir.path() / "expertise.fdb").string(), "SYSDBA", "");
    f.dm.ibdb()->connect();
    f.request = db.request;
    f.request.folder = (f.dir.path() / "registry").string();
    f.run.exchange = db.run.exchange;
    f.run.exchange.workDir = f.request.folder + "/";
    f.run.exchange.payKindFolder = "ОМС";
    std::filesystem::create_directories(f.dir.path() / "registry" / "temp");
    auto ctx = f.context();
    ctx->stages.loadXmlRegistry = [](ReceptionContext& c, Half half) {
        c.run.exchange.halfHasData = true;
        return half == Half::Local ? 1 : 2;
    };
    ctx->stages.checks = [](ReceptionContext&, Half) {};
    ctx->stages.costRun = [](ReceptionContext& c, Half half, bool hasData) {
        CostStage stage = costStageOf(c);
        stage.ksgSeams.groupKsg2021 = [](costing::CostDriver& d, const db::Row& row) {
            if (row["ID_ILL"].toInt() == 6)
                throw std::runtime_error("нет тарифа");
            costing::groupKsg2021(d, row);
        };
        costRun(stage, half, hasData);
    };
    EXPECT_THROW(receiveReport(*ctx), std::runtime_error);

    EXPECT_EQ(db.mtlCost(21), 10000);
    EXPECT_EQ(db.rows("select * from stacion where id_ill = 2 and sum_mek is not null").size(), 1u);
    EXPECT_EQ(db.mtlCost(51), 12345);
    EXPECT_TRUE(f.ui.acts().empty());
    f.ui.verify();
}
