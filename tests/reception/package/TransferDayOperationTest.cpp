// An operation on the day a patient moves from one ward to the next belongs
// to the ward stay that begins that day. The same case, priced from a
// hospital's DBF package and from an XML registry whose system put the
// operation on the second stay, gets the same KSG and price on each stay.
#include "PackageFixture.h"
#include "SqlHelpers.h"
#include "XmlPackage.h"
#include "platform/db/Firebird.h"
#include "reception/Reception.h"

#include <functional>
#include <iostream>

using namespace quorin;
using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

// What prices the case at hospital 7: bed profile 3 (profile of care 29) is
// the plan's profile 40 at level 2; angina I20.0 costs 10000, gallstones
// K80.0 20000, and the cholecystectomy A16.14.009 makes a stay the surgical
// KSG of 40000.
const char* const kPrices[] = {
    "insert into lst_koiki (tip, oms, new_bed, datebeg) values (3, 1, 40, '01.01.2020')",
    "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (40, 29, 3, '01.01.2020')",
    "insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (1, 7, 1, 1, 40, 2021, 10)",
    "insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', '01.01.2020')",
    "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
    "values ('st27.003', 1, 27, 0, 1, 0, 0, 0, '01.01.2019')",
    "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
    "values ('st15.009', 1, 15, 0, 1, 0, 0, 0, '01.01.2019')",
    "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
    "values ('st29.012', 1, 29, 0, 1, 0, 0, 1, '01.01.2019')",
    "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st27.003', 1, '01.01.2019', 10000)",
    "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (2, 'st15.009', 1, '01.01.2019', 20000)",
    "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (3, 'st29.012', 1, '01.01.2019', 40000)",
    "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (1, 'st27.003', 1, 'I20.0', '01.01.2019')",
    "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (2, 'st15.009', 1, 'K80.0', '01.01.2019')",
    "insert into spr_ksg_group (id, ksg_id, ts, uslug, dbeg) values (3, 'st29.012', 1, 'A16.14.009', '01.01.2019')",
};
const char* const kOperation = "A16.14.009";

void addPrices(const std::function<void(const std::string&)>& exec)
{
    exec("alter table spr_ksg_cost add UR2 double precision");
    for (const char* sql : kPrices)
        exec(sql);
}

// Each stay of the case: its number, KSG and cost.
std::vector<std::string> pricedStays(const std::vector<db::Row>& rows)
{
    std::vector<std::string> stays;
    for (const auto& row : rows)
        stays.push_back(row["NOM_MTL"].toText() + " " + row["KSG_ID"].textOr("-") + " " +
                        row["OCNCOST"].moneyOr(Money()).toString());
    return stays;
}
const char* const kStays = "select nom_mtl, ksg_id, ocncost from mtl order by nom_mtl";

// The case from the hospital's DBF package, formed at the hospital: angina
// from 01.03 to 10.03, then gallstones from 10.03 to 20.03, operated on 10.03.
std::vector<std::string> dbfRoute()
{
    PackageFixture f;
    f.runChecks = false;
    f.request.role = common::Role::Hospital;
    addPrices([&f](const std::string& sql) { f.exec(sql); });
    auto c = localCase(1, march(20));
    c["IN_STAC"] = "01.03.2021";
    f.package["stacion.dbf"].rows = {c};
    f.package["mtl.dbf"].rows = {wardStay(1, 1, march(1), march(10)), wardStay(1, 2, march(10), march(20))};
    f.package["mtl.dbf"].rows[1]["STAC_DIAG"] = "K80.0";
    f.package["operat.dbf"].rows.push_back({{"ID", "1"},
                                            {"OPERATION", "5"},
                                            {"DATA_OPER", "10.03.2021"},
                                            {"FIO", "Петров П.П."},
                                            {"USLUG", kOperation}});
    f.receive();
    EXPECT_EQ(f.rows("select nom_mtl from operat").at(0)["NOM_MTL"].toInt(), 2);
    return pricedStays(f.rows(kStays));
}

// The same case as an XML registry of the hospital, formed there.
struct XmlRoute : ReceptionFixture {
    fs::path database = dir / "x.fdb";
    ReceivedPackage package;

    XmlRoute()
    {
        createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.connectIbdb();
        db::Transaction tr(*dm.ibdb());
        addPackageReferences(tr);
        tr.commit();
        request.role = common::Role::Hospital;
        request.mode = common::Mode::Form;
        request.dPS = march(1);
        request.dPP = march(31);
        request.curLpuId = packageLpuId;
    }

    std::vector<std::string> receive()
    {
        auto c = packageCase("P1", "ИВАНОВ");
        c.inStac = march(1);
        c.outStac = march(20);
        c.kdmtl = 19;
        auto& first = c.stays[0];
        first.profilBed = 40;
        first.startd = march(1);
        first.finish = march(10);
        first.kdoms = 9;
        auto second = first;
        second.id = 2;
        second.nomMtl = 2;
        second.startd = march(10);
        second.finish = march(20);
        second.kdoms = 10;
        second.firstDiag = second.stacDiag = "K80.0";
        exchange::Operation op;
        op.id = 1;
        op.uslug = kOperation;
        op.diagUsl = "K80.0";
        op.dateOper = march(10);
        op.multi = 1;
        op.prvs = 76;
        second.serviceRows.push_back({op, std::nullopt});
        c.stays.push_back(second);
        package.recipients = {insurerRecipient(1)};
        package.recipients[0].main.cases = {c};
        package.inogTypes.clear();
        package.unpack(request.folder, run.exchange);
        run.exchange.payKindFolder = "ОМС";
        auto ctx = packageContext();
        ctx->stages.checks = [](reception::ReceptionContext&, reception::Half) {};
        reception::receiveReport(*ctx);

        auto other = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
        other->connect();
        db::Transaction read(*other);
        EXPECT_EQ(db::Statement(read, "select nom_mtl from operat", "t").one()["NOM_MTL"].toInt(), 2);
        return pricedStays(db::Statement(read, kStays, "t").all());
    }
};

} // namespace

TEST(TransferDayOperation, BothRoutesPriceTheCaseAlike)
{
    XmlRoute xml;
    addPrices([&xml](const std::string& sql) {
        db::Transaction tr(*xml.dm.ibdb());
        execSql(tr, sql);
        tr.commit();
    });
    const auto fromXml = xml.receive();
    const auto fromDbf = dbfRoute();
    EXPECT_EQ(fromXml, (std::vector<std::string>{"1 st27.003 10000", "2 st29.012 40000"}));
    EXPECT_EQ(fromDbf, fromXml);
    if (HasFailure())
        std::cerr << "XML: " << fromXml.at(0) << "; " << fromXml.at(1) << "\nDBF: " << fromDbf.at(0) << "; "
                  << fromDbf.at(1) << "\n";
}
