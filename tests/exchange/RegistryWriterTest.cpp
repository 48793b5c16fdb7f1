// The registry format through the writer of one file pair: each element the
// format's edge cases concern, compared as whole text with the expected one.
#include "exchange/RegistryWriter.h"
#include "exchange/XmlValues.h"

#include "exchange/XmlValueError.h"

#include "RegistrySamples.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::exchange;
using namespace quorin::exchange::samples;

namespace {

// Compares the whole text, so a changed order or indent also counts as a difference. The name must
// be a section of the fixture.
void expectElement(const std::string& actual, const std::string& name)
{
    EXPECT_EQ(actual, expectedElement(name)) << name;
}

// The written case's elements: its PERS and its ZAP.
struct Written {
    RegistryPairWriter writer;
    xml::Node pers() const { return writer.persDocument().root().children("PERS").back(); }
    xml::Node zap() const { return writer.caseDocument().root().children("ZAP").back(); }
    xml::Node zsl() const { return zap().child("Z_SL"); }
    xml::Node sl(std::size_t i = 0) const { return zsl().children("SL").at(i); }
};

// Both documents without their PERS and ZAP elements.
std::string headers(const RegistryPairWriter& writer)
{
    return elementText(writer.persDocument().root(), {"PERS"}) + elementText(writer.caseDocument().root(), {"ZAP"});
}

// Runs the writer in its full order, addCase and then finish, before the documents are read. The
// header is always mainHeader, so tests that need sums or bed days in it build the writer
// themselves.
Written write(const RegistryContext& context, const RegistryCase& c, Money mekSum = {})
{
    Written w{RegistryPairWriter(context, mainHeader())};
    w.writer.addCase(c);
    w.writer.finish(mekSum);
    return w;
}

TEST(RegistryFormat, PersonalDataWithoutARepresentative)
{
    RegistryCase c = plainCase(501);
    // The fields below carry padding, a trailing underscore, a blank and an all-zero code; the
    // fixture section fixes what becomes of each.
    c.family = " ПЕТРОВА-ВОДКИНА ";
    c.name = "АННА";
    c.father = " ИВАНОВНА_ ";
    c.pol = 2;
    c.dost = "1;4";
    c.docDate = "05.03.2010";
    c.docOrg = "ОВД г. Иваново";
    c.snils = " 123-456-789 01 ";
    c.klReg = "37";
    c.klRay = "000";
    c.klG = "001";
    c.klPunkt = " ";
    c.klStreet = "0012";
    expectElement(elementText(write(fundForming(), c).pers()), "pers without representative");
}

TEST(RegistryFormat, PersonalDataWithARepresentativeInJanuary)
{
    RegistryContext january = fundForming();
    // Only the context moves to January. write still passes mainHeader, whose month stays 5.
    january.month = 1;
    RegistryCase c = plainCase(502);
    c.dost = ";";
    c.parent = {"ПЕТРОВ", "ИВАН", "ИВАНОВИЧ", 1, DateTime::fromDate(1980, 2, 29), "2;"};
    c.fDocs = std::nullopt;
    c.klReg = "37";
    expectElement(elementText(write(january, c).pers()), "pers with representative in January");
}

TEST(RegistryFormat, HeadersOfAHospitalsOutOfTerritoryRegistryFromADbfPackage)
{
    RegistryContext context = hospitalForming();
    context.dbfSourced = true;
    PairHeader header = mainHeader();
    header.summav = Money::fromRaw(1234500000);
    header.bedDays = {35, 0, 0, 0};
    RegistryPairWriter writer(context, header);
    writer.addCase(plainCase(503));
    writer.finish(Money::fromRaw(15000000)); // a hospital writes no MEK sum
    expectElement(headers(writer), "headers of a hospital's DBF registry");
}

TEST(RegistryFormat, HeadersAtTheFund)
{
    PairHeader header = mainHeader();
    // Raw units are ten-thousandths: the registry sum is 123450 and the MEK sum given to finish is
    // 1500, so the two cannot be mistaken for each other in the text.
    header.summav = Money::fromRaw(1234500000);
    header.bedDays = {35, 0, 12, 0};
    RegistryPairWriter writer(fundForming(), header);
    writer.addCase(plainCase(504));
    RegistryCase last = plainCase(505);
    last.polis = "2779";
    writer.addCase(last);
    writer.finish(Money::fromRaw(15000000));
    EXPECT_EQ(writer.recordCount(), 2);
    expectElement(headers(writer), "headers at the fund");
}

TEST(RegistryFormat, CompletedCaseWithSanctionsAtTheFund)
{
    RegistryCase c = plainCase(506);
    c.osSluch = 3;
    c.inStac = DateTime::fromDate(2021, 5, 3);
    c.inStacT = "09:05";
    // Code 13 occurs twice, on either side of 23 and 12, so the expected text also pins down how
    // repeated codes and input order are handled.
    c.diagnoses = {{13, "I10 ", ""}, {23, "J18.9", ""}, {12, "E11.9", ""}, {13, "I25.1", ""}};
    c.spravDate = DateTime::fromDate(2021, 1, 1);
    c.vnovM = 0;
    c.vbP = 1;
    c.diseTime = 12;
    // The total agrees with the two sanctions below: 1000 and 500 make 1500.
    c.sumMek = Money::fromRaw(15000000);
    c.hasSanctions = true;
    c.sanctions = {{"5.3.1 ", Money::fromRaw(10000000), "53", "01.06.2021", " 17/21", "", "1"},
                   {"5.1.4", Money::fromRaw(5000000), "51", "01.06.2021", "17/21", "дубль", "1"}};
    // Lowers COST_SF to 28301.25 while OCNCOST stays 28601.25, so using one for the other would
    // show in the sums.
    c.stays.front().costSf = Money::fromRaw(283012500);
    // Leaving out SL keeps the comparison on the case's own elements; Z_SL stays because a name
    // has to match in full.
    expectElement(elementText(write(fundForming(), c).zap(), {"SL"}), "case with sanctions at the fund");
}

TEST(RegistryFormat, StayWithAStayMergedIntoIt)
{
    RegistryCase c = plainCase(507);
    WardStay& main = c.stays.front();
    main.costSf = Money::fromRaw(200000000);
    main.medicines = {
        {1, 2, 3, 4, 0.5, 5, 10, DateTime::fromDateTime(2021, 5, 4, 8, 0, 0), DateTime::fromDate(2021, 5, 8)}};
    Operation op;
    op.id = 9001;
    op.vidVme = "A16.12.004";
    op.uslug = "A16.12.004.009";
    op.diagUsl = "I20.0";
    op.fio = "ПЕТРОВ П.П.";
    op.iddokt = "98765432101";
    op.dateOper = DateTime::fromDate(2021, 5, 5);
    op.timeOper = "10:30";
    op.anaesthes = 1;
    op.prvs = 77;
    op.npl = 2;
    op.multi = 1;
    op.cost = Money::fromRaw(150000000);
    const Service first{7001, DateTime::fromDate(2021, 5, 5), "B01.043.001", 1};
    const Service second{7002, DateTime::fromDate(2021, 5, 6), "B03.016.002", 2};
    // Each row pairs an operation with a service. One operation comes with two services, and the
    // third row repeats the first pair exactly.
    main.serviceRows = {{op, first}, {op, second}, {op, first}};
    WardStay merged = plainStay(5072, 2);
    // A non-zero vidmtl marks the stay as merged, so it gets no SL of its own and joins the stay
    // before it. The third stay keeps vidmtl 0 and starts a new SL.
    merged.vidmtl = 1;
    merged.ocncost = Money::fromRaw(50000000);
    merged.costSf = Money::fromRaw(40000000);
    merged.onechCost = Money::fromRaw(3000000);
    merged.medicines = {{6, 7, 8, 1, 2, 1, 3, DateTime::fromDate(2021, 5, 10), DateTime::fromDate(2021, 5, 11)}};
    merged.serviceRows = {{std::nullopt, Service{7003, DateTime::fromDate(2021, 5, 11), "A06.09.007", 1}}};
    c.stays.push_back(merged);
    c.stays.push_back(plainStay(5073, 3));

    const Written w = write(fundForming(), c);
    ASSERT_EQ(w.zsl().children("SL").size(), 2u);
    // In units, 20000 + 4000 + 28601.25 = 52601.25 here, and 28601.25 + 5000 + 28601.25 = 62202.5
    // for SUMP. The merged stay counts in both although it has no SL.
    EXPECT_EQ(w.zsl().child("SUM_M").text(), "52601.25"); // COST_SF of all three stays
    EXPECT_EQ(w.zsl().child("SUMP").text(), "62202.5");   // OCNCOST of all three, no MEK sum
    expectElement(elementText(w.sl(0)), "stay with a stay merged into it");
    // SL_ID is the stay's nomMtl, not its position among the SL elements: the second SL belongs to
    // the stay numbered 3.
    EXPECT_EQ(w.sl(1).child("SL_ID").text(), "3");
}

// A merged stay at the start of a case joins the case's next SL; a case of
// merged stays alone gets one SL from its first stay.
TEST(RegistryFormat, MergedStaysAtTheStartJoinTheCasesNextSl)
{
    RegistryCase c = plainCase(508);
    // No stay comes before this one, so it joins stay 2, whose SL then carries its service and its
    // cost.
    c.stays.front().vidmtl = 1;
    c.stays.front().serviceRows = {{std::nullopt, Service{8001, DateTime::fromDate(2021, 5, 5), "B01.043.001", 1}}};
    c.stays.push_back(plainStay(5082, 2));
    c.stays.push_back(plainStay(5083, 3));
    const Written w = write(hospitalForming(), c);
    ASSERT_EQ(w.zsl().children("SL").size(), 2u);
    EXPECT_EQ(w.sl(0).child("SL_ID").text(), "2");
    EXPECT_EQ(w.sl(0).child("USL").child("CODE_USL").text(), "B01.043.001");
    // The first two stays cost 28601.25 each, together 57202.5. The expected text is formatted
    // with moneyToXml, so the checks below concern the sum and not the money format.
    const Money both = c.stays[0].ocncost + c.stays[1].ocncost;
    EXPECT_EQ(w.sl(0).child("SUM_M").text(), exchange::moneyToXml(both));
    EXPECT_EQ(w.sl(1).child("SL_ID").text(), "3");

    // Dropping stay 3 and marking stay 2 as merged leaves no ordinary stay to join. The vidmtl
    // values 1 and 2 both count as merged, and the single SL takes number 1 and the full sum.
    c.stays.resize(2);
    c.stays[1].vidmtl = 2;
    const Written alone = write(hospitalForming(), c);
    ASSERT_EQ(alone.zsl().children("SL").size(), 1u);
    EXPECT_EQ(alone.sl(0).child("SL_ID").text(), "1");
    EXPECT_EQ(alone.sl(0).child("SUM_M").text(), exchange::moneyToXml(both));
}

TEST(RegistryFormat, KsgWithAndWithoutCoefficients)
{
    RegistryCase c = plainCase(509);
    c.stays.front().criteries = "it1;;rb2";
    c.stays.front().coefficients = {{4, 1.2}, {7, 1.1}, {12, 0.9}};
    c.stays.push_back(plainStay(5092, 2));
    const Written w = write(fundForming(), c);
    expectElement(elementText(w.sl(0).child("KSG_KPG")), "ksg with three coefficients");
    expectElement(elementText(w.sl(1).child("KSG_KPG")), "ksg without coefficients");
}

TEST(RegistryFormat, HighTechCareHasNoKsg)
{
    RegistryCase c = plainCase(510);
    c.payKind = common::PaymentKind::Vmp;
    // The case and the stay are both switched to Vmp. The stay keeps the KSG fields from
    // plainStay, so the absence of KSG_KPG cannot be put down to missing KSG data.
    c.stays.front().oplat = common::PaymentKind::Vmp;
    c.stays.front().vmpKod = "09.00.15.001";
    c.stays.front().vmpMet = 471;
    const Written w = write(fundForming(), c);
    EXPECT_FALSE(w.sl().child("KSG_KPG"));
    EXPECT_EQ(w.sl().child("VID_HMP").text(), "09.00.15.001");
    EXPECT_EQ(w.sl().child("METOD_HMP").text(), "471");
    EXPECT_EQ(w.zsl().child("VIDPOM").text(), "32");
    EXPECT_EQ(w.zsl().child("IDSP").text(), "32");
}

TEST(RegistryFormat, OncologyOfAStay)
{
    RegistryCase c = plainCase(511);
    Oncology onco;
    onco.idCause = 1;
    onco.idStage = 12;
    onco.idTumor = 5;
    onco.distMetas = 0;
    onco.dose = 2.5;
    onco.weight = 71.5;
    onco.height = 170;
    onco.bsa = 1.83;
    const auto none = std::nullopt;
    onco.diagnostics = {{DateTime::fromDate(2021, 4, 20), 1, 3, 7, none, none, 1},
                        {DateTime::fromDate(2021, 4, 21), 2, none, none, 4, none, none}};
    onco.refusals = {{2, DateTime::fromDate(2021, 4, 22)}};
    const OncoDrug day1{"000345 ", "sh0019", DateTime::fromDate(2021, 5, 4)};
    const OncoDrug day2{"000345 ", "sh0019", DateTime::fromDate(2021, 5, 5)};
    const OncoDrug other{"001234", "sh0019", DateTime::fromDate(2021, 5, 4)};
    // The first service has one drug on two days and another on a single day. The second repeats
    // one of those entries, so the text shows whether drugs stay with their own service.
    onco.services = {{2, none, 1, 4, none, none, {day1, day2, other}}, {2, none, 1, 4, none, none, {day1}}};
    c.stays.front().oncology = onco;
    c.stays.front().dsOnk = 0;
    c.stays.front().directions = {{DateTime::fromDate(2021, 5, 6), 370002, 3, 1, " A06.09.007 "}};
    c.stays.front().councils = {{1, DateTime::fromDate(2021, 5, 4)}, {2, std::nullopt}};
    const Written w = write(fundForming(), c);
    // These names are dropped at every depth, which leaves the oncology parts to compare.
    // StayWithAStayMergedIntoIt compares an SL in full.
    expectElement(elementText(w.sl(), {"IDCASE", "SL_ID", "USL_OK", "EXTR", "LPU", "PODR", "PROFIL", "PROFIL_K", "DET",
                                   "NHISTORY", "DATE_1", "DATE_2", "KD", "DS0", "DS1", "KSG_KPG", "QUALITY_MES1",
                                   "TELEMED", "RSLT", "ISHOD", "CURATION", "PRVS", "VERS_SPEC", "IDDOKT", "TARIF",
                                   "ED_KOL", "SUM_M", "SUMV_ONE", "SUM_M_RMIS", "SUMP"}), "oncology of a stay");
}

TEST(RegistryFormat, InsurerOfACase)
{
    // The first three rows resolve against the insurers of fundForming: by policy code, by region
    // when the code is unknown, and by code where the two disagree, even with a padded code. The
    // last row matches neither, so the case's own values are written without an OGRN, and its
    // expected text ends in the separating space.
    const struct {
        const char* polis;
        const char* polObl;
        const char* smo;
        const char* smoOk;
        const char* expected; // SMO, ST_OKATO = SMO_OK, SMO_OGRN
    } cases[] = {
        {"2779", "1137", "", "", "37002 37000 1043700122454"},
        {"45", "1145", "", "", "45005 45000 1027700186062"},     // by region
        {"2778 ", "1145", "", "", "37001 37000 1027739008440"},  // the policy code wins
        {"45", "1160", " 60001", "58000", "60001 58000 "},      // as the case names it
    };
    for (const auto& t : cases) {
        RegistryCase c = plainCase(512);
        c.polis = t.polis;
        c.polObl = t.polObl;
        c.smo = t.smo;
        c.smoOk = t.smoOk;
        const Written w = write(fundForming(), c);
        const xml::Node pacient = w.zap().child("PACIENT");
        EXPECT_EQ(pacient.child("SMO_OK").text(), pacient.child("ST_OKATO").text());
        EXPECT_EQ(pacient.child("SMO").text() + " " + pacient.child("ST_OKATO").text() + " " +
                      pacient.child("SMO_OGRN").text(),
                  t.expected);
    }
}

TEST(RegistryFormat, NewbornCodeOfAPatient)
{
    // A given novor is written as it is. An unset one gives 0, except in the row with vozrastm 0
    // and month 3, where the element is present but empty. vozrast stays 64 throughout, so the
    // rows vary the age in months alone.
    const struct {
        std::optional<std::int64_t> novor;
        std::optional<std::int64_t> vozrastm;
        int month;
        const char* expected;
    } cases[] = {
        {std::nullopt, 0, 3, ""}, // a newborn in the first quarter: the code even when empty
        {std::nullopt, 0, 4, "0"},
        {std::nullopt, 5, 2, "0"},
        {120210, 0, 4, "120210"},
        {0, 1, 4, "0"},
    };
    for (const auto& t : cases) {
        RegistryContext context = fundForming();
        context.month = t.month;
        RegistryCase c = plainCase(513);
        c.novor = t.novor;
        c.vozrastm = t.vozrastm;
        const Written w = write(context, c);
        const xml::Node novor = w.zap().child("PACIENT").child("NOVOR");
        // The first row expects empty text, so the element's presence is checked separately from
        // its content.
        ASSERT_TRUE(novor);
        EXPECT_EQ(novor.text(), t.expected);
    }
}

TEST(RegistryFormat, ADateColumnThatIsNoDateNamesItsElement)
{
    RegistryCase badDocument = plainCase(514);
    badDocument.docDate = "31.02.2010";
    RegistryCase badTime = plainCase(515);
    // The time is joined to the date in inStac, so the message quotes both: 03.05.2021 9.05.
    badTime.inStacT = "9.05";
    RegistryCase badStayTime = plainCase(516);
    badStayTime.stays.front().finishT = "25:00";
    const std::pair<RegistryCase, std::string> cases[] = {
        {badDocument, "DOCDATE: текст \"31.02.2010\""},
        {badTime, "DATE_Z_1: текст \"03.05.2021 9.05\""},
        {badStayTime, "DATE_2: текст \"12.05.2021 25:00\""},
    };
    for (const auto& [c, part] : cases) {
        // Each case gets its own writer, so nothing left by an interrupted addCase can reach the
        // next one.
        RegistryPairWriter writer(fundForming(), mainHeader());
        try {
            // The error has to come from addCase, since finish is not called here. Another type of
            // exception would pass the catch below and fail the test.
            writer.addCase(c);
            ADD_FAILURE() << "written: " << part;
        } catch (const XmlValueError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

} // namespace
