/*
 * Loads packages of one case and checks how the data of its ward stays come out in MTL and the
 * tables around it. In the first test a row can seed dictionaries, change the case before packing
 * or edit the XML; loadOne() puts the last two into the package, unpacks it and loads the local
 * half. Edits serve what has to be shown in the XML itself, such as a missing element. The other
 * tests cover the choice of accompanying diagnoses by period and the errors for a stay without its
 * end date or outcome.
 */
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using exchange::PopulationHalf;
using test::ImportFixture;

namespace {

// The first SL of the record.
xml::Node firstSl(const xml::Node& zap)
{
    return zap.child("Z_SL").child("SL");
}

void drop(const xml::Node& parent, std::string_view name)
{
    // An absent element converts to false and is passed over.
    if (xml::Node child = parent.child(name))
        child.remove();
}

// The functions setUp, change and edit may be empty and are then skipped; check is called untested
// and has to be set. They run in the order setUp, change, edit, then the load, then check.
struct StayCase {
    const char* name;
    std::function<void(exchange::RegistryCase&)> change;
    std::function<void(const xml::Node& zap)> edit;
    std::function<void(ImportFixture&)> setUp;
    std::function<void(const std::vector<db::Row>& stays, ImportFixture&)> check;
};

// One case of the first insurer's package, changed by the test, loaded in the local half.
void loadOne(ImportFixture& f, const std::function<void(exchange::RegistryCase&)>& change,
             const std::function<void(const xml::Node&)>& edit)
{
    f.package.recipients.resize(1);
    auto& pair = f.package.recipients[0].main;
    pair.cases = {test::packageCase("P1", "ИВАНОВ")};
    if (change)
        change(pair.cases[0]);
    // The function is captured by copy, since the package keeps the lambda beyond this call. The
    // wrapper passes on the first record, the only one in this package.
    if (edit)
        pair.edit = [edit](const xml::Node&, const xml::Node& cases) { edit(test::records(cases)[0]); };
    f.unpack();
    f.load(PopulationHalf::Local);
}

} // namespace

TEST(XmlImport, WardStays)
{
    const std::vector<StayCase> table = {
        {"main diagnosis ending in a point", [](auto& c) { c.stays[0].stacDiag = "A41."; }, {}, {},
         [](const auto& stays, auto&) { EXPECT_EQ(stays[0]["STAC_DIAG"].toText(), "A41"); }},
        {"main diagnosis with its subdivision", [](auto& c) { c.stays[0].stacDiag = "a41.0"; }, {}, {},
         [](const auto& stays, auto&) { EXPECT_EQ(stays[0]["STAC_DIAG"].toText(), "A41.0"); }},
        {"no quality mark, emergency", [](auto& c) { c.stays[0].extren = 1; },
         [](const xml::Node& zap) { drop(firstSl(zap), "QUALITY_MES1"); }, {},
         [](const auto& stays, auto&) {
             // With QUALITY_MES1 removed, the stay is still expected to get KASH_MES 1.
             EXPECT_EQ(stays[0]["KASH_MES"].toInt(), 1);
             EXPECT_EQ(stays[0]["EXTREN"].toInt(), 1);
         }},
        {"no emergency mark", {}, [](const xml::Node& zap) { drop(firstSl(zap), "EXTR"); }, {},
         [](const auto& stays, auto&) { EXPECT_EQ(stays[0]["EXTREN"].toInt(), 0); }},
        {"high-tech care", [](auto& c) {
             c.stays[0].oplat = common::PaymentKind::Vmp;
             c.stays[0].vmpKod = "12.00.1";
             c.stays[0].vmpMet = 5;
         }, {}, {},
         [](const auto& stays, auto&) {
             // The kind Vmp is stored as 6, and the points of the code are dropped: 12.00.1
             // becomes 12001. Such a stay gets no KSG.
             EXPECT_EQ(stays[0]["OPLAT"].toInt(), 6);
             EXPECT_EQ(stays[0]["KOD_MES"].toText(), "12001");
             EXPECT_EQ(stays[0]["VMP_MET"].toInt(), 5);
             EXPECT_TRUE(stays[0]["KSG_ID"].isNull());
         }},
        {"high-tech care may carry oncology data", [](auto& c) {
             // An empty ONK_SL is enough, as the point is that the load accepts the tag. Here the
             // payment kind of the stay permits it; in the next row that of the request does.
             c.stays[0].oplat = common::PaymentKind::Vmp;
             c.stays[0].vmpKod = "12.00.1";
         }, [](const xml::Node& zap) { xml::Node(firstSl(zap)).appendElement("ONK_SL"); }, {},
         [](const auto& stays, auto&) { EXPECT_EQ(stays.size(), 1u); }},
        {"the high-tech payment kind may carry oncology data", {},
         [](const xml::Node& zap) { xml::Node(firstSl(zap)).appendElement("ONK_SL"); },
         [](ImportFixture& f) { f.request.payKind = common::PaymentKind::Vmp; },
         [](const auto& stays, auto&) { EXPECT_EQ(stays.size(), 1u); }},
        {"high-tech group in the comment", [](auto& c) { c.stays[0].recomment = "VMP_GROUP=12;X=1"; }, {}, {},
         [](const auto& stays, auto&) {
             // The value ends at the semicolon, and the comment itself is stored whole.
             EXPECT_EQ(stays[0]["VMP_GROUP"].toText(), "12");
             EXPECT_EQ(stays[0]["RECOMMENT"].toText(), "VMP_GROUP=12;X=1");
         }},
        {"a service without its code", {},
         [](const xml::Node& zap) { test::setChild(xml::Node(firstSl(zap)).appendElement("USL"), "DS", "I20.0"); },
         {}, [](const auto&, ImportFixture& f) { EXPECT_EQ(f.count("operat"), 0); }},
        {"a stay that cannot be stored leaves nothing of its own",
         [](auto& c) {
             // The insert of the stay fails on this length. A diagnosis and an operation are added
             // so that their absence afterwards shows that the stay goes as a unit.
             c.stays[0].stacDiag = "A41.000001"; // longer than the column
             c.stays[0].diagnoses = {{23, "E11.9", ""}};
             exchange::Operation op;
             op.id = 1;
             op.uslug = "A16.12.004";
             c.stays[0].serviceRows.push_back({op, std::nullopt});
         },
         {}, {},
         [](const auto& stays, ImportFixture& f) {
             EXPECT_TRUE(stays.empty());
             // The case row remains; only its stay is lost.
             EXPECT_EQ(f.count("stacion"), 1);
             EXPECT_EQ(f.count("diags") + f.count("operat"), 0);
             ASSERT_EQ(f.actLines.size(), 3u);
             EXPECT_TRUE(f.actLines[1].starts_with("Движение 1 не записано: ")) << f.actLines[1];
             EXPECT_TRUE(f.exchange.patients[0].wardStays.empty());
             // The sum of the registry must not take in a stay that was not stored.
             EXPECT_EQ(f.exchange.repnsLocal[0].invoiceSum, Money());
         }},
        {"bed profile and level of care, a stay without KSG after one with it",
         [](auto& c) {
             c.stays[0].criteries = "it1;rb2";
             // This stay loses its KSG_KPG in the XML while the first keeps it, so a value carried
             // over from one stay to the next would show up in KSG_ID, UR_COST or CRITERIES.
             c.stays.push_back(test::packageStay(2));
             c.stays[1].startd = DateTime::fromDate(2021, 3, 12);
         },
         [](const xml::Node& zap) { drop(zap.child("Z_SL").children("SL")[1], "KSG_KPG"); },
         [](ImportFixture& f) {
             // The expected values come from these rows: bed_id 12 as PROFIL_BED, its old_bed 5 as
             // PROFILE, id_mp 29 as PR_FED, oms 1 of tip 5 as PR_OMS, and level_result 2 as
             // UR_COST.
             f.run("insert into lst_koiki (tip, oms, datebeg) values (5, 1, '01.01.2015')");
             f.run("insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (12, 29, 5, '01.01.2015')");
             f.run("insert into ur_koef (koef, level_result, date_beg) values (0.95, '2', '01.01.2020')");
             f.tr->commit();
         },
         [](const auto& stays, auto&) {
             ASSERT_EQ(stays.size(), 2u);
             EXPECT_EQ(stays[0]["PROFILE"].toInt(), 5);
             EXPECT_EQ(stays[0]["PR_OMS"].toInt(), 1);
             EXPECT_EQ(stays[0]["PROFIL_BED"].toInt(), 12);
             EXPECT_EQ(stays[0]["PR_FED"].toInt(), 29);
             EXPECT_EQ(stays[0]["UR_COST"].toText(), "2");
             EXPECT_EQ(stays[0]["CRITERIES"].toText(), "it1;rb2");
             EXPECT_EQ(stays[0]["KSG_ID"].toText(), "13002");
             for (const char* name : {"KSG_ID", "UR_COST", "CRITERIES"})
                 EXPECT_TRUE(stays[1][name].isNull()) << name;
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A new fixture each time, so that dictionaries and request settings of one row do not
        // reach the next.
        ImportFixture f;
        if (row.setUp)
            row.setUp(f);
        loadOne(f, row.change, row.edit);
        row.check(f.rows("select * from mtl order by nom_mtl"), f);
        f.ui.verify();
    }
}

TEST(XmlImport, LaterAccompanyingDiagnosesTakeASlotFromJune2016)
{
    // D1 leads to K1, D2 and D3 to K2, D4 to K3, D5 to K1.
    for (const int month : {7, 5}) {
        SCOPED_TRACE(month);
        ImportFixture f;
        const std::pair<const char*, const char*> groups[] = {
            {"D1", "K1"}, {"D2", "K2"}, {"D3", "K2"}, {"D4", "K3"}, {"D5", "K1"}};
        int id = 0;
        for (const auto& [mkb, ksg] : groups)
            f.run("insert into spr_ksg_group (id, ksg_id, ts, dop_mkb, dbeg) values (" + std::to_string(++id) +
                  ", '" + ksg + "', 1, '" + mkb + "', '01.01.2016')");
        f.tr->commit();
        // The period and the dates of the stay below move together, so the stay lies inside the
        // month being loaded.
        f.request.dPS = DateTime::fromDate(2016, month, 1);
        f.request.dPP = DateTime::fromDate(2016, month, 30);
        loadOne(f, [month](exchange::RegistryCase& c) {
            c.inStac = c.stays[0].startd = DateTime::fromDate(2016, month, 3);
            c.outStac = c.stays[0].finish = DateTime::fromDate(2016, month, 12);
            for (const char* d : {"D1", "D2", "D3", "D4", "D5"})
                c.stays[0].diagnoses.push_back({23, d, ""});
        }, {});
        const auto stay = f.rows("select * from mtl")[0];
        EXPECT_EQ(stay["ACCOMP1"].toText(), "D1");
        EXPECT_EQ(stay["ACCOMP2"].toText(), "D2");
        // In July D1 takes the first slot for K1 and D2 the second for K2; D3 is passed over
        // because K2 already has one, and D4 takes the third for K3. In May the order alone
        // decides, so D3 comes third.
        EXPECT_EQ(stay["ACCOMP3"].toText(), month == 7 ? "D4" : "D3");
        // All five stay in DIAGS with the 23 they were given, whether or not they got a slot.
        const auto diags = f.rows("select * from diags order by num");
        ASSERT_EQ(diags.size(), 5u);
        for (const auto& d : diags)
            EXPECT_EQ(d["STATUS"].toInt(), 23);
    }
}

TEST(XmlImport, AStayWithoutItsDatesOrOutcomeIsAPackageError)
{
    const std::vector<std::pair<std::function<void(const xml::Node&)>, std::string>> table = {
        {[](const xml::Node& zap) { drop(firstSl(zap), "ISHOD"); }, "нет исхода (ISHOD)"},
        {[](const xml::Node& zap) { drop(firstSl(zap), "DATE_2"); }, "не заполнена дата DATE_2"},
    };
    for (const auto& [edit, message] : table) {
        ImportFixture f;
        try {
            loadOne(f, {}, edit);
            // Reached when the load throws nothing. By default ADD_FAILURE records the failure
            // without throwing, so the handler below is not entered.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            // The prefix must name the file and the record, here the first. The reason is searched
            // for separately, which leaves the text between them free.
            EXPECT_TRUE(what.starts_with("Файл HM370001S45001_21031.xml, запись N_ZAP 1: ")) << what;
            EXPECT_NE(what.find(message), std::string::npos) << what;
        }
        // The error concerns one stay, yet its case must not remain either.
        EXPECT_EQ(f.count("stacion"), 0);
    }
}
