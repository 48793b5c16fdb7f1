/*
 * Checks that the councils, referrals and oncology data of a stay reach their tables, and that a
 * failed conversion takes them away again. The first test is a table: each row changes the stay of
 * an oncology case, loads the package through loadOncoCase(), and hands the stored case id to its
 * own check. The rows hang on each other by keys, from STACION over ONCOLOGY and ONCO_USLUG to
 * ONCO_MEDICALS, and the checks follow that path. The second test breaks the last of three cases
 * and expects the tables to be empty.
 */
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using exchange::PopulationHalf;
using test::ImportFixture;

namespace {

DateTime day(int d)
{
    return DateTime::fromDate(2021, 3, d);
}

// A stay of the oncology pair with everything the format carries.
exchange::Oncology fullOncology()
{
    exchange::Oncology o;
    o.idCause = 1;
    o.idStage = 12;
    o.idTumor = 3;
    o.idNodus = 4;
    o.idMetas = 5;
    o.distMetas = 1;
    o.dose = 2.5;
    o.fractions = 6;
    o.weight = 70.5;
    o.height = 172;
    o.bsa = 1.83;
    // The two entries fill different codes: the first gives ID_G_S 7, ID_G_T 8 and REC_RSLT 1, the
    // second ID_MARK 9 and ID_M_R 10. The codes left empty must arrive as NULL, not as 0. The
    // entry of type 2 is also the one that the last test breaks.
    o.diagnostics = {{day(4), 1, 7, 8, {}, {}, 1}, {day(5), 2, {}, {}, 9, 10, {}}};
    o.refusals = {{3, day(6)}};
    exchange::OncoService surgery;
    surgery.idUType = 1;
    surgery.idSurgery = 2;
    exchange::OncoService drugs;
    drugs.idUType = 2;
    drugs.idTLine = 1;
    drugs.idTCycle = 2;
    drugs.reflex = 0;
    // The same drug and scheme on two days: each injection date must give a row of its own.
    drugs.drugs = {{"000123", "sh001", day(7)}, {"000123", "sh001", day(9)}};
    o.services = {surgery, drugs};
    return o;
}

// One case of the first insurer's oncology pair (beside a plain case of the
// main pair), changed by the test, loaded in the local half.
void loadOncoCase(ImportFixture& f, const std::function<void(exchange::WardStay&)>& change)
{
    // Drops the second recipient, so that the counts and lookups see this package alone. The
    // change has to be made before unpack(), because load() works on the files that are there
    // after it.
    f.package.recipients.resize(1);
    auto& recipient = f.package.recipients[0];
    recipient.main.cases = {test::packageCase("P0", "ПЕТРОВ")};
    recipient.onco->cases = {test::packageCase("P1", "ИВАНОВ")};
    change(recipient.onco->cases[0].stays[0]);
    f.unpack();
    f.load(PopulationHalf::Local);
}

// Relies on the oncology case alone having this family name; the plain case carries another one.
const char* const kOncoCaseId = "select ID_ILL from STACION where FAMILY = 'ИВАНОВ'";

// The change works on the stay before packing, the check on the tables after the load. The case id
// is passed in because it is known only once the case is stored.
struct OncoCase {
    const char* name;
    std::function<void(exchange::WardStay&)> change;
    std::function<void(ImportFixture&, std::int64_t idIll)> check;
};

} // namespace

TEST(StayOncology, StoresCouncilsReferralsAndOncologyDataOfTheStay)
{
    const std::vector<OncoCase> table = {
        {"an oncology element with only empty children stores nothing",
         [](auto& s) { s.oncology = exchange::Oncology{}; },
         [](ImportFixture& f, std::int64_t) {
             // The element is present but holds no value, so not even the parent row in ONCOLOGY
             // may appear.
             for (const char* t : {"ONCOLOGY", "ONCO_DIAGNOSTIC", "ONCO_DECLINE", "ONCO_USLUG", "ONCO_MEDICALS"})
                 EXPECT_EQ(f.count(t), 0) << t;
         }},
        {"a full oncology element, its diagnostics, refusal, services and drugs",
         [](auto& s) { s.oncology = fullOncology(); },
         [](ImportFixture& f, std::int64_t idIll) {
             const auto onco = f.seen("select ID_ONCO, ID_ILL, NOM_MTL, REPN, ID_CAUSE, ID_STAGE, ID_TUMOR, ID_NODUS, "
                                      "ID_METAS, DIST_METAS, DOSE, FRACTIONS, WEIGHT, HEIGHT, BSA from ONCOLOGY");
             ASSERT_EQ(onco.size(), 1u);
             const auto& o = onco[0];
             EXPECT_EQ(o["ID_ILL"].toInt(), idIll);
             EXPECT_EQ(o["NOM_MTL"].toInt(), 1);
             // ONCOLOGY repeats the registry number, which must agree with that of the case; it is
             // read from there rather than assumed.
             EXPECT_EQ(o["REPN"].toInt(), f.seen("select REPN from STACION where ID_ILL = " +
                                                  std::to_string(idIll))[0].at(0).toInt());
             EXPECT_EQ(o["ID_STAGE"].toInt(), 12);
             EXPECT_EQ(o["DIST_METAS"].toInt(), 1);
             EXPECT_DOUBLE_EQ(o["DOSE"].toDouble(), 2.5);
             EXPECT_EQ(o["HEIGHT"].toInt(), 172);
             EXPECT_DOUBLE_EQ(o["BSA"].toDouble(), 1.83);
             // The child tables are queried by this key, so a row hung on a wrong parent would be
             // missing from the results.
             const std::string idOnco = std::to_string(o["ID_ONCO"].toInt());

             const auto diags = f.seen("select DIAG_TYPE, DIAG_DATE, ID_G_S, ID_G_T, ID_MARK, ID_M_R, REC_RSLT "
                                       "from ONCO_DIAGNOSTIC where ID_ONCO = " + idOnco + " order by DIAG_TYPE");
             // ASSERT rather than EXPECT, since the lines below index the rows. Inside a lambda it
             // leaves only this check, and the next row of the table still runs.
             ASSERT_EQ(diags.size(), 2u);
             EXPECT_EQ(diags[0]["DIAG_DATE"].toDate(), day(4));
             EXPECT_EQ(diags[0]["ID_G_S"].toInt(), 7);
             EXPECT_EQ(diags[0]["ID_G_T"].toInt(), 8);
             EXPECT_TRUE(diags[0]["ID_MARK"].isNull());
             EXPECT_TRUE(diags[0]["ID_M_R"].isNull());
             EXPECT_EQ(diags[0]["REC_RSLT"].toInt(), 1);
             EXPECT_TRUE(diags[1]["ID_G_S"].isNull());
             EXPECT_TRUE(diags[1]["ID_G_T"].isNull());
             EXPECT_EQ(diags[1]["ID_MARK"].toInt(), 9);
             EXPECT_EQ(diags[1]["ID_M_R"].toInt(), 10);

             const auto refusals = f.seen("select ID_DEC, DATE_DEC from ONCO_DECLINE where ID_ONCO = " + idOnco);
             ASSERT_EQ(refusals.size(), 1u);
             EXPECT_EQ(refusals[0]["DATE_DEC"].toDate(), day(6));

             // Sorting by ID_ONC_USL is taken as the order of the package: the surgery first, the
             // drug service second.
             const auto services = f.seen("select ID_ONC_USL, ID_U_TYPE, ID_SURGERY, ID_T_CYCLE, REFLEX "
                                          "from ONCO_USLUG where ID_ONCO = " + idOnco + " order by ID_ONC_USL");
             ASSERT_EQ(services.size(), 2u);
             EXPECT_EQ(services[0]["ID_SURGERY"].toInt(), 2);
             EXPECT_EQ(services[1]["ID_T_CYCLE"].toInt(), 2);
             EXPECT_EQ(services[1]["REFLEX"].toInt(), 0);
             // Read without a filter, so the count of two would also reveal extra drug rows
             // elsewhere; the loop then ties both to the second service.
             const auto drugs = f.seen("select ID_ONC_USL, CODE_DRUG, CODE_SCHEM, DATE_INJ from ONCO_MEDICALS "
                                       "order by DATE_INJ");
             ASSERT_EQ(drugs.size(), 2u);
             for (const auto& d : drugs) {
                 EXPECT_EQ(d["ID_ONC_USL"].toInt(), services[1]["ID_ONC_USL"].toInt());
                 // Codes are text, and their leading zeros must survive.
                 EXPECT_EQ(d["CODE_DRUG"].toText(), "000123");
                 EXPECT_EQ(d["CODE_SCHEM"].toText(), "sh001");
             }
             EXPECT_EQ(drugs[0]["DATE_INJ"].toDate(), day(7));
             EXPECT_EQ(drugs[1]["DATE_INJ"].toDate(), day(9));
         }},
        {"councils with and without a date, and a referral",
         [](auto& s) {
             s.councils = {{1, day(4)}, {2, {}}};
             // The values go, in this order, to DATE_DIR, NAPR_MO, DIR_TYPE, METHOD and USLUG_TO.
             // Nothing here feeds USLUG_FROM and DATE_FROM, which must stay NULL.
             s.directions = {{day(5), 370002, 3, 1, "A06.09.005"}};
         },
         [](ImportFixture& f, std::int64_t idIll) {
             const auto councils =
                 f.seen("select ID_ILL, NOM_MTL, PR_CONS, DT_CONS from CONSILIUM order by PR_CONS");
             ASSERT_EQ(councils.size(), 2u);
             EXPECT_EQ(councils[0]["ID_ILL"].toInt(), idIll);
             EXPECT_EQ(councils[0]["NOM_MTL"].toInt(), 1);
             EXPECT_EQ(councils[0]["DT_CONS"].toDate(), day(4));
             EXPECT_EQ(councils[1]["PR_CONS"].toInt(), 2);
             EXPECT_TRUE(councils[1]["DT_CONS"].isNull());
             const auto referrals = f.seen("select ID_ILL, NOM_MTL, USLUG_FROM, DATE_FROM, NAPR_MO, DIR_TYPE, METHOD, "
                                           "USLUG_TO, DATE_DIR from ONCO_DIRECTION");
             ASSERT_EQ(referrals.size(), 1u);
             const auto& r = referrals[0];
             EXPECT_EQ(r["ID_ILL"].toInt(), idIll);
             EXPECT_TRUE(r["USLUG_FROM"].isNull());
             EXPECT_TRUE(r["DATE_FROM"].isNull());
             EXPECT_EQ(r["NAPR_MO"].toInt(), 370002);
             EXPECT_EQ(r["DIR_TYPE"].toInt(), 3);
             EXPECT_EQ(r["METHOD"].toInt(), 1);
             EXPECT_EQ(r["USLUG_TO"].toText(), "A06.09.005");
             EXPECT_EQ(r["DATE_DIR"].toDate(), day(5));
         }},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // A new fixture per row, because the checks count whole tables.
        ImportFixture f;
        loadOncoCase(f, c.change);
        const auto stacion = f.seen(kOncoCaseId);
        ASSERT_EQ(stacion.size(), 1u);
        c.check(f, stacion[0].at(0).toInt());
    }
}

// A marker diagnostic without its code ends the import: the cases loaded
// before it go, and what hangs off them with them.
TEST(StayOncology, ConversionErrorLeavesNothingOfTheHalf)
{
    ImportFixture f;
    f.package.recipients.resize(1);
    auto& recipient = f.package.recipients[0];
    recipient.main.cases = {test::packageCase("P0", "ПЕТРОВ")};
    recipient.onco->cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "СИДОРОВ")};
    for (auto& c : recipient.onco->cases) {
        c.stays[0].oncology = fullOncology();
        c.stays[0].councils = {{1, day(4)}};
        c.stays[0].directions = {{day(5), 370002, 3, 1, "A06.09.005"}};
    }
    // Takes the second oncology record and removes DIAG_CODE from its type 2 diagnostic alone. P0
    // and P1 keep their data complete, so there is something to take back when the load fails.
    recipient.onco->edit = [](const xml::Node&, const xml::Node& cases) {
        const xml::Node sl = test::records(cases)[1].child("Z_SL").child("SL");
        for (const auto& diag : sl.child("ONK_SL").children("B_DIAG"))
            if (diag.child("DIAG_TIP").text() == "2")
                xml::Node(diag.child("DIAG_CODE")).remove();
    };
    f.unpack();
    EXPECT_THROW(f.load(PopulationHalf::Local), std::exception);
    f.ui.verify();
    // REPORTS and MTL are in the list because the registry and the stays of the half have to go as
    // well, including those of the plain case in the main pair.
    for (const char* t : {"STACION", "MTL", "REPORTS", "CONSILIUM", "ONCO_DIRECTION", "ONCOLOGY", "ONCO_DIAGNOSTIC",
                          "ONCO_DECLINE", "ONCO_USLUG", "ONCO_MEDICALS"})
        EXPECT_EQ(f.count(t), 0) << t;
}
