// A DBF-loaded registry made ready for the XML output: its recipients, file
// names and numbers, the ward stays of its operations, the database's
// conversion; and the forming run that sends it.
#include "OtherRegistries.h"
#include "PackageFixture.h"
#include "exchange/PrepareDbfRegistry.h"
#include "platform/zip/Archive.h"

#include <algorithm>

using namespace quorin;
using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

// Cases of both regional insurers and one of another insurer, one stay each.
void addInsuredCases(DbfPackage& package)
{
    const char* policies[] = {"2778", "2779", "2216"};
    for (int id = 1; id <= 3; ++id) {
        package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        package["stacion.dbf"].rows.back()["POLIS"] = policies[id - 1];
        package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    }
}

// Cases of one stay each, of both regional insurers in turn.
void addCasesOfOneStay(DbfPackage& package, int count)
{
    for (int id = 1; id <= count; ++id) {
        package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        package["stacion.dbf"].rows.back()["POLIS"] = id % 2 ? "2778" : "2779";
        package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    }
}

std::string describe(const common::rAdresat& r)
{
    const common::rFile& f = r.fileSets.at(0);
    return r.partyCode + " " + std::to_string(r.partyNo) + " " + r.partyName + ": " + f.caseFileName + " " +
           f.persFileName + " " + f.oncoCaseFileName + " " + f.oncoPersFileName + " " + f.schetNumber + "/" +
           std::to_string(f.schetCode);
}

std::string valueText(const db::Row& row, const char* column)
{
    return row[column].textOr("<null>");
}

// Rows read before and after a change hold the same values but in the
// columns named.
void expectChangedOnly(const std::vector<db::Row>& before, const std::vector<db::Row>& after,
                       const std::vector<std::string>& changed)
{
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        for (std::size_t c = 0; c < after[i].size(); ++c) {
            if (std::find(changed.begin(), changed.end(), after[i].columns()[c]) == changed.end()) {
                EXPECT_EQ(after[i].at(c), before[i].at(c)) << after[i].columns()[c];
            }
        }
}

} // namespace

TEST(PrepareDbfRegistry, EachRegistryOfTheMonthTakesTheNextNumbersOfItsRecipients)
{
    PackageFixture f;
    f.runChecks = false;
    addInsuredCases(f.package);
    struct Run {
        const char* before; // rows put into XML_FILES before the run
        const char* num;
        const char* nschet;
        int code;
    };
    const Run runs[] = {
        {"", "101", "1", 1},
        {"", "102", "2", 2},
        // Invoice numbers compared as numbers; one that is none is left out.
        {"insert into xml_files (repn, smo_mcod, num, code, nschet, date_beg, lpu_mcod) "
         "values (0, 45001, 90, 10, '10', '2021-03-01', 450001)",
         "103", "11", 11},
        {"insert into xml_files (repn, smo_mcod, num, code, nschet, date_beg, lpu_mcod) "
         "values (0, 45001, 90, 10, 'А-12', '2021-03-01', 450001)",
         "104", "12", 12},
    };
    for (const Run& run : runs) {
        if (*run.before)
            f.exec(run.before);
        f.run = common::RunState{};
        f.receive();
        const auto& exchange = f.run.exchange;
        ASSERT_EQ(exchange.senders.size(), 1u) << run.num;
        const auto& source = exchange.senders[0];
        EXPECT_EQ(source.partyCode, "M450001");
        EXPECT_EQ(source.partyKind, common::PartyKind::Hospital);
        EXPECT_EQ(source.partyNo, 450001);
        EXPECT_EQ(source.lpuId, 7);
        EXPECT_EQ(source.partyName, "ГБ1");
        ASSERT_EQ(source.recipients.size(), 2u) << run.num; // none for the other insurer
        const std::string n = std::string("_2103") + run.num;
        const std::string invoice = std::string(run.nschet) + "/" + std::to_string(run.code);
        EXPECT_EQ(describe(source.recipients[0]), "S45001 1 Орлинта: HM450001S45001" + n + " LM450001S45001" + n +
                                                      " CM450001S45001" + n + " LCM450001S45001" + n + " " + invoice);
        EXPECT_EQ(source.recipients[1].partyCode, "S45002");
        EXPECT_EQ(source.recipients[1].partyName, "ЗМТ");
        EXPECT_EQ(source.recipients[1].partyKind, common::PartyKind::Insurer);

        ASSERT_EQ(exchange.repnsLocal.size(), 1u);
        EXPECT_EQ(exchange.repnsLocal[0].repn, exchange.repnLocal);
        const auto files = f.rows("select * from xml_files where repn = " + std::to_string(exchange.repnLocal) +
                                  " order by smo_mcod");
        ASSERT_EQ(files.size(), 2u) << run.num;
        EXPECT_EQ(files[0]["SMO_MCOD"].toInt(), 45001);
        EXPECT_EQ(files[0]["NUM"].toText(), run.num);
        EXPECT_EQ(files[0]["NSCHET"].toText(), run.nschet);
        EXPECT_EQ(files[0]["CODE"].toInt(), run.code);
        EXPECT_EQ(files[0]["DATE_BEG"].toDate(), march(1));
        EXPECT_EQ(files[0]["LPU_MCOD"].toInt(), 450001);
        EXPECT_EQ(files[0]["DSCHET"].toDate(), files[0]["DSCHET"].toDate().datePart());
        EXPECT_EQ(files[1]["SMO_MCOD"].toInt(), 45002);
        // The second insurer's numbers go on by themselves.
        EXPECT_EQ(files[1]["NUM"].toInt(), 101 + (&run - runs));
        EXPECT_EQ(files[1]["NSCHET"].toText(), std::to_string(1 + (&run - runs)));
    }
}

// The numbering and the oncology cases read the registry's row once each,
// not once per case.
TEST(PrepareDbfRegistry, TheRegistrysRowIsReadOncePerStatement)
{
    PackageFixture f;
    f.runChecks = false;
    addCasesOfOneStay(f.package, 12);
    f.package.write(f.folder());
    auto ctx = f.packageContext();
    std::map<std::string, std::int64_t> reads;
    ctx->stages.prepareDbfRegistry = [&, prepare = ctx->stages.prepareDbfRegistry](reception::ReceptionContext& c) {
        auto result = reception::StageResult::Continue;
        reads = readsDuring(*f.dm.ibdb(), [&] { result = prepare(c); });
        return result;
    };
    reception::receiveReport(*ctx);
    ASSERT_EQ(f.run.exchange.senders.at(0).recipients.size(), 2u);
    EXPECT_LE(reads["REPORTS"], 3);
}

// The conversion reads a stay's case once for both federal codes.
TEST(PrepareDbfRegistry, TheConversionReadsEachCaseOnceForItsStays)
{
    PackageFixture f;
    f.runChecks = false;
    f.exec("insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')");
    f.exec("insert into result_fed (idrmp, old_result, datebeg) values (102, 1, '01.01.2011')");
    addCasesOfOneStay(f.package, 12);
    f.receive();
    db::Connection& connection = *f.dm.ibdb();
    const auto reads = readsDuring(connection, [&] {
        db::Transaction tr(connection);
        db::Statement(tr, "execute procedure sp_conv_dbftoxml(:repn)", "проверка")
            .set("repn", f.run.exchange.repnLocal)
            .execute();
        tr.commit();
    });
    EXPECT_EQ(reads.at("MTL"), 12);
    EXPECT_LE(reads.at("STACION"), 2 * 12); // the case loop and the stays' join
}

TEST(PrepareDbfRegistry, HighTechCareHasItsOwnNamesAndNoOncologyCases)
{
    struct Case {
        common::PaymentKind kind;
        const char* caseFile;
        const char* persFile;
        const char* payKindFolder;
        std::vector<std::string> oncoSluch; // of the C case and the other
    };
    const Case cases[] = {
        {common::PaymentKind::Oms, "HM450001S45001_2103101", "LM450001S45001_2103101", "ОМС", {"1", "<null>"}},
        {common::PaymentKind::Vmp, "TM450001S45001_2103101", "LTM450001S45001_2103101", "ВМП", {"<null>", "<null>"}},
    };
    for (const Case& c : cases) {
        PackageFixture f;
        f.runChecks = false;
        f.request.payKind = c.kind;
        for (int id = 1; id <= 2; ++id) {
            f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
            f.package["stacion.dbf"].rows.back()["POLIS"] = "2778";
            f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
            f.package["mtl.dbf"].rows.back()["OPLAT"] = std::to_string(static_cast<int>(c.kind));
        }
        f.package["mtl.dbf"].rows[0]["STAC_DIAG"] = "C50.1";
        f.receive();
        const auto& recipient = f.run.exchange.senders.at(0).recipients.at(0);
        EXPECT_EQ(recipient.fileSets.at(0).caseFileName, c.caseFile);
        EXPECT_EQ(recipient.fileSets.at(0).persFileName, c.persFile);
        EXPECT_EQ(f.run.exchange.payKindFolder, c.payKindFolder);
        std::vector<std::string> onco;
        for (const auto& row : f.rows("select onco_sluch from stacion order by idcase"))
            onco.push_back(valueText(row, "ONCO_SLUCH"));
        EXPECT_EQ(onco, c.oncoSluch) << c.caseFile;
    }
}

TEST(PrepareDbfRegistry, EachOperationGoesToTheStayOfItsDate)
{
    PackageFixture f;
    f.runChecks = false;
    auto& cases = f.package["stacion.dbf"].rows;
    cases = {localCase(1, march(20)), localCase(2, march(20))};
    cases[0]["IN_STAC"] = "01.03.2021";
    f.package["mtl.dbf"].rows = {wardStay(1, 1, march(1), march(10)), wardStay(1, 2, march(10), march(20)),
                                 wardStay(2, 1, march(10), march(20))};
    for (const char* date : {"10.03.2021", "15.03.2021", "20.03.2021", "28.02.2021", "05.03.2021"})
        f.package["operat.dbf"].rows.push_back({{"ID", "1"}, {"OPERATION", "5"}, {"DATA_OPER", date}});
    // An operation of another registry keeps its stay.
    f.exec("insert into operat (id, id_ill, repn, nom_mtl) values (900001, 900001, 0, 5)");
    f.receive();

    std::vector<std::string> stays;
    for (const auto& row : f.rows("select o.nom_mtl from operat o join stacion s on s.id_ill = o.id_ill "
                                  "order by o.date_oper"))
        stays.push_back(valueText(row, "NOM_MTL"));
    // 28.02, 05.03, 10.03 (the transfer), 15.03, 20.03
    EXPECT_EQ(stays, (std::vector<std::string>{"<null>", "1", "2", "2", "2"}));
    EXPECT_EQ(f.rows("select nom_mtl from operat where id = 900001").at(0)["NOM_MTL"].toInt(), 5);
    for (const auto& row : f.rows("select novor from stacion"))
        EXPECT_EQ(valueText(row, "NOVOR"), "0");
}

TEST(PrepareDbfRegistry, OperationStaysAtTheTurnsOfStays)
{
    using exchange::OperationDate;
    using exchange::StaySpan;
    // Case 1: 01.03-10.03, 10.03-20.03; case 2: one stay 20.03-25.03 that
    // begins on the day case 1 ends; case 3: high-tech care 01.03-10.03,
    // then 10.03-20.03.
    const std::vector<StaySpan> stays = {{1, 1, march(1), march(10), 1}, {1, 2, march(10), march(20), 1},
                                         {2, 1, march(20), march(25), 1}, {3, 1, march(1), march(10), 6},
                                         {3, 2, march(10), march(20), 1}};
    struct Case {
        std::int64_t idIll;
        std::optional<DateTime> date;
        std::optional<int> stay;
    };
    const Case cases[] = {
        // The day of the transfer belongs to the stay that begins then; the
        // last stay takes its own last day.
        {1, march(1), 1}, {1, march(9), 1}, {1, march(10), 2}, {1, march(11), 2}, {1, march(20), 2},
        {1, march(21), std::nullopt}, {1, std::nullopt, std::nullopt},
        // The end taken by case 1 does not keep case 2 from its first day.
        {2, march(20), 1},
        // A high-tech stay keeps its last day, and the next stay leaves it.
        {3, march(10), 1}, {3, march(11), 2},
    };
    std::vector<OperationDate> operations;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        operations.push_back({static_cast<std::int64_t>(i), cases[i].idIll, cases[i].date});
    const auto assigned = exchange::operationStays(stays, operations);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto found = assigned.find(static_cast<std::int64_t>(i));
        EXPECT_EQ(found == assigned.end() ? std::nullopt : std::optional<int>(found->second), cases[i].stay) << i;
    }
}

// The conversion completes the stays and cases of its registry, and of no
// other, with what the DBF load leaves empty: the oncology status, the
// specialty when VR_SPEC is a number, and the federal outcome and result of
// the old codes valid on the discharge day; nothing else changes.
TEST(PrepareDbfRegistry, TheConversionCompletesTheRegistrysStaysAndCasesAlone)
{
    PackageFixture f;
    for (const char* sql : {
             "insert into reports (repn, lpu) values (1, 7)",
             "insert into reports (repn, lpu) values (2, 7)",
             "insert into stacion (id_ill, repn, family, out_stac, sres_lechen, sishod_lece) "
             "values (11, 1, 'А', '20.03.2021', 2, 3)",
             "insert into stacion (id_ill, repn, family, out_stac, sres_lechen, sishod_lece) "
             "values (21, 2, 'Б', '20.03.2021', 2, 3)",
             "insert into mtl (id, id_ill, repn, nom_mtl, stac_diag, kd, cost_sf, vr_spec, res_lechen, ishod_lece) "
             "values (1, 11, 1, 1, 'C50.1', 5, null, '27', 1, 1)",
             "insert into mtl (id, id_ill, repn, nom_mtl, stac_diag, kd, cost_sf, vr_spec, res_lechen, ishod_lece) "
             "values (2, 11, 1, 2, 'D10', 6, 7, ' 76 ', 2, 3)",
             "insert into mtl (id, id_ill, repn, nom_mtl, stac_diag, kd, vr_spec, res_lechen, ishod_lece) "
             "values (3, 11, 1, 3, 'I20', 7, 'терапевт', 9, 9)",
             "insert into mtl (id, id_ill, repn, nom_mtl, stac_diag, vr_spec, res_lechen, ishod_lece) "
             "values (4, 21, 2, 1, 'C61', '27', 1, 1)",
             "insert into oncology (id_onco, id_ill, nom_mtl, repn) values (1, 11, 2, 1)",
             // Old outcome 1 and 2, old result 1 and 3; an expired row of
             // result 1 that must not be taken.
             "insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')",
             "insert into ishod_fed (idiz, old_id, datebeg) values (102, 2, '01.01.2011')",
             "insert into result_fed (idrmp, old_result, datebeg, dateend) values (199, 1, '01.01.2011', '31.12.2020')",
             "insert into result_fed (idrmp, old_result, datebeg) values (102, 1, '01.01.2021')",
             "insert into result_fed (idrmp, old_result) values (105, 3)",
             // As another tool may have left them.
             "update mtl set mtl_onco_status = null",
         })
        f.exec(sql);
    const std::vector<std::string> changed = {"MTL_ONCO_STATUS", "PRVS", "RSLT", "ISHOD"};
    const auto before = f.rows("select * from mtl order by id");
    const auto stacionBefore = f.rows("select * from stacion order by id_ill");
    const auto reportsBefore = f.rows("select * from reports order by repn");
    f.exec("execute procedure sp_conv_dbftoxml(1)");
    const auto after = f.rows("select * from mtl order by id");

    expectChangedOnly(before, after, changed);
    std::vector<std::string> values;
    for (const auto& row : after) {
        std::string stay;
        for (const auto& column : changed)
            stay += valueText(row, column.c_str()) + " ";
        values.push_back(stay);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"1 27 102 101 ", "1 76 105 102 ", "0 <null> <null> <null> ",
                                                "<null> <null> <null> <null> "}));
    const auto cases = f.rows("select id_ill, rslt, ishod from stacion order by id_ill");
    EXPECT_EQ(valueText(cases[0], "RSLT"), "105");
    EXPECT_EQ(valueText(cases[0], "ISHOD"), "102");
    EXPECT_EQ(valueText(cases[1], "RSLT"), "<null>");
    expectChangedOnly(stacionBefore, f.rows("select * from stacion order by id_ill"), {"RSLT", "ISHOD"});
    expectChangedOnly(reportsBefore, f.rows("select * from reports order by repn"), {});
}

// operat.dbf has no specialty: an operation of the registry without one
// takes its stay's, and one with its own, outside every stay, of a stay
// without a specialty or of another registry keeps what it has.
TEST(PrepareDbfRegistry, TheConversionGivesAnOperationWithoutASpecialtyItsStays)
{
    PackageFixture f;
    for (const char* sql : {
             "insert into reports (repn, lpu) values (1, 7)",
             "insert into reports (repn, lpu) values (2, 7)",
             "insert into stacion (id_ill, repn, family, out_stac) values (11, 1, 'А', '20.03.2021')",
             "insert into stacion (id_ill, repn, family, out_stac) values (21, 2, 'Б', '20.03.2021')",
             "insert into mtl (id, id_ill, repn, nom_mtl, vr_spec) values (1, 11, 1, 1, '27')",
             "insert into mtl (id, id_ill, repn, nom_mtl, vr_spec) values (2, 11, 1, 2, 'терапевт')",
             "insert into mtl (id, id_ill, repn, nom_mtl, vr_spec) values (3, 21, 2, 1, '27')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (1, 11, 1, 1, null, 'А')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (2, 11, 1, 1, 0, 'Б')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (3, 11, 1, 1, 76, 'В')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (4, 11, 1, 2, null, 'Г')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (5, 11, 1, 2, 0, 'Д')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (6, 11, 1, null, null, 'Е')",
             "insert into operat (id, id_ill, repn, nom_mtl, prvs, fio) values (7, 21, 2, 1, null, 'Ж')",
         })
        f.exec(sql);
    const auto before = f.rows("select * from operat order by id");
    f.exec("execute procedure sp_conv_dbftoxml(1)");
    const auto after = f.rows("select * from operat order by id");

    expectChangedOnly(before, after, {"PRVS"});
    std::vector<std::string> prvs;
    for (const auto& row : after)
        prvs.push_back(valueText(row, "PRVS"));
    EXPECT_EQ(prvs, (std::vector<std::string>{"27", "27", "76", "<null>", "0", "<null>", "<null>"}));
}

// The oncology status of a stay follows its main diagnosis and its oncology
// rows whichever a loader writes first, and a value another tool gave a new
// stay is kept until its diagnosis changes.
TEST(PrepareDbfRegistry, TheDatabaseKeepsTheOncologyStatusOfEveryStay)
{
    PackageFixture f;
    const auto status = [&f](int id) { return valueText(f.rows("select mtl_onco_status from mtl where id = " +
                                                              std::to_string(id)).at(0), "MTL_ONCO_STATUS"); };
    f.exec("insert into mtl (id, id_ill, nom_mtl, stac_diag) values (1, 11, 1, 'c50.1')");
    f.exec("insert into mtl (id, id_ill, nom_mtl, stac_diag) values (2, 11, 2, 'I20.0')");
    f.exec("insert into mtl (id, id_ill, nom_mtl, stac_diag, mtl_onco_status) values (3, 11, 3, 'I20.0', 1)");
    EXPECT_EQ(status(1), "1");
    EXPECT_EQ(status(2), "0");
    EXPECT_EQ(status(3), "1");
    // Oncology data of stay 2 before its stay, as the XML import stores them.
    f.exec("insert into oncology (id_onco, id_ill, nom_mtl) values (7, 12, 1)");
    f.exec("insert into mtl (id, id_ill, nom_mtl, stac_diag) values (4, 12, 1, 'D48.5')");
    EXPECT_EQ(status(4), "1");
    f.exec("insert into oncology (id_onco, id_ill, nom_mtl) values (8, 11, 2)");
    f.exec("insert into oncology (id_onco, id_ill, nom_mtl) values (9, 11, 2)");
    EXPECT_EQ(status(2), "1");
    f.exec("delete from oncology where id_onco = 8");
    EXPECT_EQ(status(2), "1"); // one row is left
    f.exec("delete from oncology where id_onco = 9");
    EXPECT_EQ(status(2), "0");
    f.exec("update mtl set stac_diag = 'C18.0' where id = 2");
    EXPECT_EQ(status(2), "1");
    f.exec("update mtl set stac_diag = 'I21.0' where id = 3");
    EXPECT_EQ(status(3), "0");
    f.exec("update mtl set kd = 5 where id = 1"); // not the diagnosis: the status stays
    EXPECT_EQ(status(1), "1");
}

TEST(PrepareDbfRegistry, AHospitalsFormingRunSendsTheRegistryToEachInsurer)
{
    PackageFixture f;
    f.runChecks = false;
    addInsuredCases(f.package);
    f.receive();

    const fs::path formed = f.folder() / "ОМС_март2021";
    for (const char* package : {"2778/HM450001S45001_2103101.zip", "2779/HM450001S45002_2103101.zip"}) {
        const fs::path zip = formed / package;
        ASSERT_TRUE(fs::exists(zip)) << package;
        std::vector<std::string> names;
        const zip::Archive archive = zip::Archive::open(zip);
        for (const auto& entry : archive.entries())
            names.push_back(entry.baseName);
        std::sort(names.begin(), names.end());
        const std::string base = zip.stem().string().substr(1);
        EXPECT_EQ(names, (std::vector<std::string>{"H" + base + ".xml", "L" + base + ".xml"})) << package;
    }
    std::vector<std::string> files;
    for (const auto& row : f.rows("select smo_mcod, num, nschet, code from xml_files order by smo_mcod"))
        files.push_back(row["SMO_MCOD"].toText() + " " + row["NUM"].toText() + " " + row["NSCHET"].toText() + " " +
                        row["CODE"].toText());
    EXPECT_EQ(files, (std::vector<std::string>{"45001 101 1 1", "45002 101 1 1"}));
    EXPECT_EQ(f.count("select count(*) from reports where uploaded = 1"), 1);
}

// Accepting, nobody reads the per-insurer folders the preparation makes: the
// run leaves no work folder in the registry folder.
TEST(PrepareDbfRegistry, AHospitalsAcceptanceLeavesNoWorkFolderBehind)
{
    PackageFixture f;
    f.runChecks = false;
    f.request.mode = common::Mode::Accept;
    addInsuredCases(f.package);
    writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, " всего по счету"}, {17, 3, "10"}, {17, 8, "3000"}});
    writeWorkbook(f.folder() / "sreestr1.xls", {{1, 1, "реестр"}});
    writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
    f.receive();
    ASSERT_EQ(f.count("select count(*) from xml_files"), 2); // the registry was prepared for both insurers
    EXPECT_EQ(f.ui.acts().size(), 1u);
    EXPECT_FALSE(fs::exists(f.folder() / "temp"));
}

TEST(PrepareDbfRegistry, AFailureEndsTheRunAndTakesTheRegistryAway)
{
    PackageFixture f;
    f.runChecks = false;
    addInsuredCases(f.package);
    // The hospital's code is no number: the numbering cannot match it.
    f.exec("update lpu set mcod = '45A001' where id = 7");
    f.ui.expectMessage();
    f.ui.expectMessage("Приём не завершён, его реестры удалены: 1."); // and the act says so too
    f.receive();
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.icon, ui::MessageIcon::Error);
    EXPECT_EQ(f.actBody().back(), "Приём не завершён, его реестры удалены: 1.");
    for (const char* table : {"reports", "stacion", "mtl", "xml_files"})
        EXPECT_EQ(f.count(std::string("select count(*) from ") + table), 0) << table;
    EXPECT_FALSE(fs::exists(f.folder() / "ОМС_март2021"));
    EXPECT_EQ(f.ui.acts().size(), 0u);
}
