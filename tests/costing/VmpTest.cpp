/*
 * Prices high-tech care stays from a small tariff table and checks both the amounts and the reason
 * given when no tariff applies. One test hands hand-made rows straight to calcVmp and reads the
 * result from the shared state; the other stores a case of two stays, sends it through the whole
 * costing loop and reads back what was written for the stays and the case. A refused stay costs 0
 * and leaves an entry with a message in state.zeroCostCases, which the first test therefore
 * empties before each call.
 */
#include "CostingFixture.h"

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;
using common::SourceFormat;

namespace {

// High-tech care tariffs: a stent method (540, two stents), a method with
// a service and anaesthesia rule, two rows of one code of which only the
// second fits most diagnoses, and a tariff that ended in 2019.
class Vmp : public CostingDb {
protected:
    Vmp()
    {
        // An empty column sets no condition: row 31 has no diagnoses and no services, so it prices
        // a stay with I20.0 and no service at all. A listed diagnosis also covers its subcodes, as
        // I20 does for I20.0. Rows 30 and 31 share code, method and group, so the search has to go
        // on after row 30 fails on the diagnosis.
        const struct {
            int id;
            const char* mes;
            int met;
            const char* grp;
            const char* diags;
            const char* uslug;
            std::optional<int> anaestes;
            double cost;
            DateTime from;
            std::optional<DateTime> to;
        } tariffs[] = {
            {10, "1234", 540, "12", "I20;I25.1;", ",A16.12.004.009,", std::nullopt, 100000, date(1, 1, 2019), std::nullopt},
            {20, "555", 100, "1", nullptr, ",A16.10.001,", 1, 50000, date(1, 1, 2017), std::nullopt},
            {30, "777", 200, "2", "C50;", nullptr, std::nullopt, 60000, date(1, 1, 2019), std::nullopt},
            {31, "777", 200, "2", nullptr, nullptr, 0, 70000, date(1, 1, 2019), std::nullopt},
            {40, "888", 498, "3", nullptr, nullptr, std::nullopt, 1, date(1, 1, 2019), date(31, 12, 2019)},
        };
        // A missing list is stored as NULL, and the tariff's code goes into both vmp_mes and
        // vmp_kod.
        for (const auto& t : tariffs)
            exec("insert into spr_vmp (id, vmp_mes, vmp_kod, met_kod, grp, diags, uslug, anaestes, cost, datefrom, "
                 "dateto) values (:id, :mes, :mes, :met, :grp, :diags, :uslug, :an, :cost, :dfrom, :dto)",
                 {{"id", t.id}, {"mes", t.mes}, {"met", t.met}, {"grp", t.grp},
                  {"diags", t.diags ? db::Value(t.diags) : db::Value()},
                  {"uslug", t.uslug ? db::Value(t.uslug) : db::Value()}, {"an", t.anaestes}, {"cost", t.cost},
                  {"dfrom", t.from}, {"dto", t.to}});
    }
};

// The quantity in multi matters for an XML registry, where one service with 2 makes two stents; in
// a DBF registry each row counts as one whatever its quantity.
struct Service {
    const char* code;
    int anaesthes;
    double multi;
};

TEST_F(Vmp, TariffRules)
{
    const char* noTariff = "Код ВМП, либо метод ВМП не найден в справочнике";
    // The code is compared without its dot and leading zero, so "01.234" finds tariff 1234. One
    // listed service does not save a stay whose later service is not listed. The anaesthesia rule
    // of tariff 20 refuses the stay for 2017 and lets the same stay through for 2018. Tariff 888
    // ended on 31.12.2019 and is reported like an unknown code.
    const struct {
        const char* what;
        SourceFormat sourceFormat;
        const char* year;
        const char* kodMes;
        int met;
        const char* grp;
        const char* diag;
        std::vector<Service> services;
        const char* ksgId;
        double cost;
        const char* message; // nullptr: priced
    } cases[] = {
        {"two stents of an XML service", SourceFormat::Xml, "2020", "01.234", 540, "12", "I25.1",
         {{"A16.12.004.009", 0, 2}}, "10", 100000, nullptr},
        {"the same service in a DBF registry counts once", SourceFormat::None, "2020", "01.234", 540, "12", "I25.1",
         {{"A16.12.004.009", 0, 2}}, "0", 0, "Несовпадение метода ВМП с кол-вом стентов"},
        {"two DBF services", SourceFormat::None, "2020", "1234", 540, "12", "I20.0",
         {{"A16.12.004.009", 0, 1}, {"A16.12.004.009", 0, 1}}, "10", 100000, nullptr},
        {"no tariff for the code", SourceFormat::Xml, "2020", "9999", 540, "12", "I25.1", {{"A16.12.004.009", 0, 2}},
         "0", 0, noTariff},
        {"the diagnosis is not listed", SourceFormat::Xml, "2020", "1234", 540, "12", "K35.8",
         {{"A16.12.004.009", 0, 2}}, "0", 0,
         "МКБ по осн.заболеванию не подходит для данного вида ВМП"},
        {"the last service is not listed", SourceFormat::None, "2020", "555", 100, "1", "K35.8",
         {{"A16.10.001", 1, 1}, {"A16.20.002", 1, 1}}, "0", 0, "Услуга не подходит для данного вида ВМП"},
        {"no anaesthesia where required, 2017", SourceFormat::None, "2017", "555", 100, "1", "K35.8",
         {{"A16.10.001", 0, 1}}, "0", 0,
         "Значение анест.не соотв.требованию данного метода ВМП"},
        {"no anaesthesia where required, 2018", SourceFormat::None, "2018", "555", 100, "1", "K35.8",
         {{"A16.10.001", 0, 1}}, "20", 50000,
         nullptr},
        {"the second of two rows fits", SourceFormat::None, "2020", "777", 200, "2", "I20.0", {}, "31", 70000, nullptr},
        {"a stay without services", SourceFormat::None, "2020", "555", 100, "1", "K35.8", {}, "0", 0,
         "Услуга не подходит для данного вида ВМП"},
        {"a tariff that has ended", SourceFormat::None, "2020", "888", 498, "3", "I20.0", {{"A16.12.004.009", 0, 1}},
         "0", 0, noTariff},
    };
    // Services stay in the database from case to case, so each case takes a new id: the first is
    // 101 with stay 1011, and it cannot pick up the stents of another.
    int idIll = 100;
    for (const auto& c : cases) {
        ++idIll;
        for (const auto& s : c.services)
            addService(idIll, 1, s.code, s.anaesthes, s.multi);
        // The state outlives the driver made for each case. Without these two resets an earlier
        // refusal would spoil the count of entries, and an earlier price could pass for the new
        // one.
        state.zeroCostCases.clear();
        state.mtlCostVals.resetForStay();
        // The month end is the same for all rows, also for those of 2017 and 2018, so the
        // difference between these two comes from the year text alone.
        state.dischargeMonthEnd = date(31, 1, 2020);
        auto d =
            driver({.payKind = PaymentKind::Vmp, .sourceFormat = c.sourceFormat, .curLpuId = 5, .yearText = c.year});
        // The stay exists just as this row and is not stored; its services are looked up by ID_ILL
        // and NOM_MTL, which must match those given to addService. From 01.01 to 11.01 is 10
        // nights.
        const db::Row row = makeRow({{"ID", idIll * 10 + 1}, {"ID_ILL", idIll}, {"NOM_MTL", 1}, {"tip_stac", 1},
                                     {"STARTD", date(1, 1, 2020)}, {"FINISH", date(11, 1, 2020)}, {"KOD_MES", c.kodMes},
                                     {"VMP_MET", c.met}, {"VMP_GROUP", c.grp}, {"STAC_DIAG", c.diag}});
        d->calcVmp(row);
        const auto& v = state.mtlCostVals;
        EXPECT_EQ(v.KSG_ID, c.ksgId) << c.what;
        EXPECT_EQ(v.OCNCOST, Money::fromDouble(c.cost)) << c.what;
        EXPECT_EQ(v.OCNCOSTPOMES, Money::fromDouble(c.cost)) << c.what;
        // The length of the stay is kept even when no tariff applies; the two day counts checked
        // next drop to 0 with the price.
        EXPECT_EQ(v.KD, 10) << c.what;
        EXPECT_EQ(v.KDOMS, c.message ? 0 : 10) << c.what;
        EXPECT_EQ(v.KDMES, c.message ? 0 : 10) << c.what;
        EXPECT_EQ(state.curCaseId, idIll) << c.what;
        if (c.message) {
            // Stops the test if the count is wrong, because the next lines read the first entry.
            ASSERT_EQ(state.zeroCostCases.size(), 1u) << c.what;
            EXPECT_EQ(state.zeroCostCases[0].message, c.message) << c.what;
            EXPECT_EQ(state.zeroCostCases[0].mtlId, idIll * 10 + 1) << c.what;
        } else {
            EXPECT_TRUE(state.zeroCostCases.empty()) << c.what;
        }
    }
}

// A case of two high-tech stays, one priced and one without a tariff, goes
// through the driver and is written stay by stay.
TEST_F(Vmp, PricedStaysAreWrittenToMtlAndStacion)
{
    // The loop needs more reference data than calcVmp alone: this plan row and the level row below
    // are for hospital 5 and 2020, the same as the driver's settings.
    exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (1, 5, 6, 1, 40, 2020, 10)");
    exec("insert into ur_koef (level_plan, level_result, date_beg, lpu_list) values (2, '2', :d, '5;')",
         {{"d", date(1, 1, 2020)}});
    Stay s{.idIll = 3, .outStac = date(20, 1, 2020), .startd = date(1, 1, 2020), .finish = date(11, 1, 2020),
           .kodMes = "01.234", .vmpMet = 540, .vmpGroup = "12", .stacDiag = "I20.0", .prOms = 1};
    // PR_OMS is written from the bed profile's reference.
    exec("insert into lst_koiki (tip, oms, datebeg) values (1, 2, :d)", {{"d", date(1, 1, 2019)}});
    const int priced = addStay(s, 6);
    // The second stay is a copy with the same dates and diagnosis; its code 9999 is in no tariff,
    // so it must fail for that reason.
    s.nom = 2;
    s.kodMes = "9999";
    const int unpriced = addStay(s, 6);
    // The service belongs to stay 1 and has quantity 2, which satisfies the two-stent method
    // because the driver below works with the XML format. Tariff 10 has no anaesthesia rule, so
    // the 1 does no harm.
    addService(3, 1, "A16.12.004.009", 1, 2);

    auto d = driver({.payKind = PaymentKind::Vmp, .xmlExchange = true, .sourceFormat = SourceFormat::Xml, .curLpuId = 5,
                     .yearText = "2020", .month = 1, .periodStart = date(1, 1, 2020)});
    costLoop(*d, costCursor(PaymentKind::Vmp));

    const db::Row m1 = mtl(priced);
    for (const char* column : {"KD", "KDFMTL", "KDOMS", "KDMES"})
        EXPECT_EQ(m1[column].toInt(), 10) << column;
    EXPECT_EQ(m1["OCNCOST"].toDouble(), 100000);
    EXPECT_EQ(m1["OCNCOSTPOMES"].toDouble(), 100000);
    EXPECT_EQ(m1["KSG_ID"].toInt(), 10);
    // This is level 2 of the ur_koef row for hospital 5.
    EXPECT_EQ(m1["UR_COST"].toText(), "2");
    EXPECT_EQ(m1["KF_COST"].toDouble(), 1.0);
    // The stay was added with 1, so a 2 here shows that the value came from lst_koiki and not from
    // the stay.
    EXPECT_EQ(m1["PR_OMS"].toInt(), 2);
    EXPECT_EQ(m1["CALC_COMMENT"].toText(), "");
    for (const char* column : {"DOPCOST", "APP_COST", "ONECH_COST", "KDSVMES", "KDNOT", "COSTINTENSIV"})
        EXPECT_EQ(m1[column].toDouble(), 0) << column;
    // These columns must be NULL; a written 0 would fail, unlike in the columns checked just
    // above.
    for (const char* column : {"CALC_KF", "KSG_BASE_COST", "TARIF"})
        EXPECT_TRUE(m1[column].isNull()) << column;

    const db::Row m2 = mtl(unpriced);
    // In the stored row the days are 0 as well, although calcVmp itself leaves KD at the real
    // length for a refused stay.
    EXPECT_EQ(m2["KD"].toInt(), 0);
    EXPECT_EQ(m2["OCNCOST"].toDouble(), 0);
    EXPECT_EQ(m2["KSG_ID"].toInt(), 0);

    // The case sums its stays: 10 days and not 20, since the unpriced stay adds neither days nor
    // money.
    const db::Row c = stacion(3);
    EXPECT_EQ(c["KDMTL"].toInt(), 10);
    EXPECT_EQ(c["OCNCOSTMTL"].toDouble(), 100000);
    EXPECT_EQ(c["MTLCOSTMTL"].toDouble(), 100000);
    EXPECT_EQ(c["COPALLCOSTMTL"].toDouble(), 0);
    // The run's total takes in the priced stay once, as an exact sum of money.
    EXPECT_EQ(totals.computedTotal, Money::fromRubles(100000));
    ASSERT_EQ(state.zeroCostCases.size(), 1u);
    // The entry carries the stay's own id, so the refused stay can be told from the priced one of
    // the same case.
    EXPECT_EQ(state.zeroCostCases[0].mtlId, unpriced);
}

} // namespace
