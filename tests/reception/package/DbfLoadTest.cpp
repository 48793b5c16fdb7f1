// The load of a DBF package's local half, as a second workstation sees the
// database afterwards, and what it leaves in the package's files.
#include "PackageFixture.h"
#include "SqlHelpers.h"
#include "StopAt.h"
#include "reception/DbfLoad.h"
#include "reception/DbfPackage.h"

#include <shapefil.h>

#include <algorithm>
#include <functional>

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// A null column becomes the text "<null>", so a comparison can tell it from an empty string.
// StoresTheCasesOfTheLocalHalfByTheRules needs both: FOR_POM is expected as "<null>", and the
// doctor of a stay whose name matched nobody as "".
std::string valueText(const db::Row& row, const char* column)
{
    return row[column].textOr("<null>");
}

// OPLAT of every record of the folder's stacion.dbf, read with shapelib.
std::vector<int> oplatInFile(const std::filesystem::path& folder)
{
    // The file is read with shapelib and not with the program's own DBF code, so a correction the
    // program wrote is confirmed by an independent reader. The values come in record order, so
    // index 4 is the fifth record of stacion.dbf.
    DBFHandle h = DBFOpen((folder / "stacion.dbf").c_str(), "rb");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. The check after it does the early return.
    EXPECT_NE(h, nullptr);
    if (!h)
        return {};
    std::vector<int> values;
    const int field = DBFGetFieldIndex(h, "OPLAT");
    for (int i = 0; i < DBFGetRecordCount(h); ++i)
        values.push_back(DBFReadIntegerAttribute(h, i, field));
    DBFClose(h);
    return values;
}

// A figure of each statement still prepared over the package, by its text:
// "nscan", the steps it made through whole tables; "run", how often it ran.
std::map<std::string, std::int64_t> statementFigures(dbf::LocalSql& package, const std::string& figure)
{
    // The figures come from SQLite's sqlite_stmt table, which lists the statements that are
    // prepared on the connection at this moment. A finalized statement is gone from it with its
    // counts, so this has to be called while the package is still open and its statements are
    // kept.
    std::map<std::string, std::int64_t> figures;
    // `figure` is pasted into the query as a column name, so it must be one that sqlite_stmt has.
    // The query sees itself in the list and is left out by its text; statements with the same text
    // prepared more than once are added together under one key.
    for (const db::Row& row : package.statement("select sql, " + figure + " from sqlite_stmt", "Статистика").all())
        if (row["SQL"].textOr("").find("sqlite_stmt") == std::string::npos)
            figures[row["SQL"].textOr("")] += row.at(1).toInt();
    return figures;
}

// Receives the fixture's package without the checks; `atLoad` looks at the
// database and the package as the load leaves them.
void receiveLoadOnly(PackageFixture& f, const std::function<void(reception::ReceptionContext&)>& atLoad)
{
    // The package is written to the folder here, so a caller must have filled all its rows before
    // the call. The checks are switched off both in the fixture and, below, as a stage of the
    // context, which leaves the loaded rows as the load stored them.
    f.runChecks = false;
    f.package.write(f.folder());
    auto ctx = f.packageContext();
    // The run takes the office that the tests share and does not start one of its own.
    ctx->startOffice = [](reception::ReceptionContext& c) { c.office = &sharedOffice(); };
    ctx->stages.checks = [](reception::ReceptionContext&, reception::Half) {};
    // The stage that follows the load is wrapped, which gives a look at the database between the
    // two. `prepare` copies the program's own stage before the assignment replaces it, so the
    // wrapper calls the original and not itself. `atLoad` is held by reference, which is enough
    // because the stage runs inside receiveReport below.
    ctx->stages.prepareDbfRegistry = [&, prepare = ctx->stages.prepareDbfRegistry](reception::ReceptionContext& c) {
        atLoad(c);
        return prepare(c);
    };
    reception::receiveReport(*ctx);
}

} // namespace

// A case's rows are found in the package through the keys of its tables: no
// statement over the package reads a table once for every row of another,
// which a month of cases would make thousands of times the package.
TEST(DbfLoad, NoStatementOverThePackageReadsATablePerRow)
{
    // With 30 cases and 30 stays the bound is 2 * (30 + 30) = 120 steps. A statement that scanned
    // the stays once for each case would make 30 * 30 = 900, so the two ways of reading are far
    // apart and the bound needs no fine tuning.
    PackageFixture f;
    f.runChecks = false;
    constexpr int kCases = 30;
    for (int id = 1; id <= kCases; ++id) {
        f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
        // every fifth a rehabilitation case, whose record is corrected
        if (id % 5 == 0)
            f.package["mtl.dbf"].rows.back()["VID_POM"] = "5";
    }
    f.package.write(f.folder());
    // A statement may read each of its tables once or twice.
    const std::int64_t bound = 2 * (kCases + kCases);

    // Every statement of the package checks and the load, once they are done.
    auto ctx = f.packageContext();
    // The context is set up by hand and not through receiveLoadOnly, but in the same way: the
    // shared office, no checks, and a look at the statements just before the registry is prepared.
    ctx->startOffice = [](reception::ReceptionContext& c) { c.office = &sharedOffice(); };
    ctx->stages.checks = [](reception::ReceptionContext&, reception::Half) {};
    std::map<std::string, std::int64_t> steps;
    ctx->stages.prepareDbfRegistry = [&, prepare = ctx->stages.prepareDbfRegistry](reception::ReceptionContext& c) {
        // The steps are taken here, while the package's connection and its prepared statements
        // still exist. After receiveReport has returned there may be nothing left to ask.
        steps = statementFigures(reception::dbfPackage(c), "nscan");
        return prepare(c);
    };
    reception::receiveReport(*ctx);
    EXPECT_EQ(f.count("select count(*) from stacion"), kCases);
    // Record 4 is case 5, the first with VID_POM 5. Its payment kind turned into 7 in the file,
    // which shows that the correcting statements ran and are among those measured.
    EXPECT_EQ(oplatInFile(f.folder())[4], 7);
    // Without this the loop below would pass on an empty list, for instance if the statements had
    // been finalized before they were counted.
    EXPECT_GT(steps.size(), 5u);
    for (const auto& [sql, count] : steps)
        EXPECT_LE(count, bound) << sql;
}

// Each table of the package is read once for the load, not once for each
// case or oncology row: a package of three times the cases runs its
// statements as often.
TEST(DbfLoad, ThePackagesStatementsRunAsOftenForThreeTimesTheCases)
{
    // Builds a package with one row per case in every table, loads it and returns how often each
    // statement ran. Only the number of cases differs between two calls, so a difference in the
    // counts can come from nothing else.
    const auto runsFor = [](int cases) {
        PackageFixture f;
        auto& p = f.package;
        for (int id = 1; id <= cases; ++id) {
            const std::string key = std::to_string(id);
            // Oncology keys start at 101 and case keys at 1, so in these packages a row joined by
            // the wrong kind of key finds no partner.
            const std::string onco = std::to_string(100 + id);
            p["stacion.dbf"].rows.push_back(localCase(id, march(20)));
            p["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
            p["operat.dbf"].rows.push_back({{"ID", key}, {"OPERATION", "5"}, {"DATA_OPER", "15.03.2021"}});
            p["parents.dbf"].rows.push_back({{"ID", key}, {"FAMILY", "Иванова"}, {"DR", "01.01.1980"}});
            p["mtlusl.dbf"].rows.push_back({{"ID", key}, {"NOM_MTL", "1"}, {"USLUG", "A1"}, {"KOLVO", "1"}});
            p["oncology.dbf"].rows.push_back({{"ID", key}, {"ID_ONCO", onco}, {"NOM_MTL", "1"}});
            p["onco_diagnostic.dbf"].rows.push_back({{"ID_ONCO", onco}, {"DIAG_TYPE", "1"}});
            p["onco_decline.dbf"].rows.push_back({{"ID_ONCO", onco}, {"ID_DEC", "1"}});
            p["onco_uslug.dbf"].rows.push_back({{"ID_ONCO", onco}, {"ID_ONC_USL", onco}, {"ID_U_TYPE", "2"}});
            p["onco_medicals.dbf"].rows.push_back({{"ID_ONC_USL", onco}, {"CODE_DRUG", "D1"}});
            p["consilium.dbf"].rows.push_back({{"ID_ONCO", onco}, {"PR_CONS", "1"}});
            p["onco_direction.dbf"].rows.push_back({{"ID", key}, {"NOM_MTL", "1"}, {"DIR_TYPE", "1"}});
        }
        std::map<std::string, std::int64_t> runs;
        receiveLoadOnly(f, [&](reception::ReceptionContext& c) {
            // A medicine hangs on a treatment, which hangs on an oncology row, which hangs on a
            // case. When all the medicines are there the whole chain was loaded, and the counts
            // below are not low because rows were lost on the way.
            EXPECT_EQ(f.count("select count(*) from onco_medicals"), cases);
            runs = statementFigures(reception::dbfPackage(c), "run");
        });
        return runs;
    };
    const auto few = runsFor(4);
    const auto more = runsFor(12);
    EXPECT_GT(few.size(), 11u);
    // A statement that the small package did not run is expected to have run 0 times. So a query
    // with a case's key written into its text, which would be a new text for each case, fails here
    // as surely as one that is executed again for every case.
    for (const auto& [sql, runs] : more)
        EXPECT_EQ(runs, few.contains(sql) ? few.at(sql) : 0) << sql;
}

// Each case takes its own rows of every table, in their order in the file,
// though the cases do not come in the order of their keys, a case's rows lie
// among those of others and of a case not loaded, an oncology row names a
// lower key than the one before it or the same key as another, and the keys
// of a table are texts.
TEST(DbfLoad, EachCaseTakesItsOwnRowsInFileOrderWhateverTheOrderOfItsRecords)
{
    // The rows are shuffled on purpose. A load that walks each table once beside the cases would
    // pass with sorted input even if it depended on the sorting; here the cases come as 3, 1, 2, 6
    // and each child table has an order of its own.
    PackageFixture f;
    auto& p = f.package;
    for (const int id : {3, 1, 2, 6})
        p["stacion.dbf"].rows.push_back(localCase(id, march(20)));
    // Case 4 was discharged in February and is not loaded, yet it has rows in several child
    // tables. They lie between the rows of loaded cases and must be passed over without shifting
    // what the others get.
    p["stacion.dbf"].rows.push_back(localCase(4, DateTime::fromDate(2021, 2, 20))); // not of the period
    for (const auto& [id, nomMtl] : {std::pair{2, 1}, {3, 2}, {4, 1}, {1, 1}, {3, 1}, {6, 1}})
        p["mtl.dbf"].rows.push_back(wardStay(id, nomMtl, march(10), march(20)));
    // Case 3 has operations 31 and 32 with rows of cases 1 and 2 between them. Both must reach
    // case 3, with 31 first, as in the file.
    for (const auto& [id, code] : {std::pair{"1", "11"}, {"4", "41"}, {"3", "31"}, {"1", "12"}, {"2", "21"}, {"3", "32"}})
        p["operat.dbf"].rows.push_back({{"ID", id}, {"OPERATION", code}, {"DATA_OPER", "15.03.2021"}});
    for (const auto& [id, code] : {std::pair{"3", "U31"}, {"1", "U11"}, {"4", "U41"}, {"3", "U32"}, {"2", "U21"}})
        p["mtlusl.dbf"].rows.push_back({{"ID", id}, {"NOM_MTL", "1"}, {"USLUG", code}, {"KOLVO", "1"}});
    for (const auto& [id, family] : {std::pair{"2", "Петрова"}, {"4", "Кузнецова"}, {"1", "Иванова"}})
        p["parents.dbf"].rows.push_back({{"ID", id}, {"FAMILY", family}, {"DR", "01.01.1980"}});
    // Case 3 owns keys 700 and 500, in falling order, and key 600 is used by both case 1 and case
    // 2. The database gives the rows new keys, so ID_STAGE, different in each row, serves to
    // recognise them afterwards.
    p["oncology.dbf"].rows = {{{"ID", "3"}, {"ID_ONCO", "700"}, {"NOM_MTL", "1"}, {"ID_STAGE", "7"}},
                              {{"ID", "1"}, {"ID_ONCO", "600"}, {"NOM_MTL", "1"}, {"ID_STAGE", "6"}},
                              {{"ID", "3"}, {"ID_ONCO", "500"}, {"NOM_MTL", "2"}, {"ID_STAGE", "5"}},
                              {{"ID", "2"}, {"ID_ONCO", "600"}, {"NOM_MTL", "1"}, {"ID_STAGE", "8"}}};
    // Key 500 occurs twice with 700 and 600 in between, so its diagnostics 1 and 4 must be
    // gathered from separate places. Diagnostic 3 belongs to key 600 and is expected under both
    // rows that carry that key.
    for (const auto& [onco, result] : {std::pair{"500", "1"}, {"700", "2"}, {"600", "3"}, {"500", "4"}})
        p["onco_diagnostic.dbf"].rows.push_back({{"ID_ONCO", onco}, {"DIAG_TYPE", "3"}, {"REC_RSLT", result}});
    // The refusals name their oncology row by a text.
    for (auto& field : p["onco_decline.dbf"].fields)
        if (field.name == "ID_ONCO")
            field = {"ID_ONCO", dbf::FieldType::Character, 10, 0};
    for (const auto& [onco, reason] : {std::pair{"600", "1"}, {"500", "2"}, {"700", "3"}, {"500", "4"}})
        p["onco_decline.dbf"].rows.push_back({{"ID_ONCO", onco}, {"ID_DEC", reason}});

    std::map<std::string, std::vector<std::string>> loaded;
    // Collects the rows of one query under a name as "owner:value". Most of the queries sort by
    // the loaded table's own id, so the list shows the order in which the load inserted the rows
    // and not just which case they went to.
    const auto take = [&](const std::string& what, const std::string& sql) {
        for (const db::Row& row : f.rows(sql))
            loaded[what].push_back(row.at(0).toText() + ":" + row.at(1).textOr("-"));
    };
    receiveLoadOnly(f, [&](reception::ReceptionContext&) {
        take("stays", "select s.idcase, m.nom_mtl from mtl m join stacion s on s.id_ill=m.id_ill order by m.id");
        take("operations",
             "select s.idcase, o.oper from operat o join stacion s on s.id_ill=o.id_ill order by o.id");
        take("services",
             "select s.idcase, u.uslug from mtlusl u join stacion s on s.id_ill=u.id_ill order by u.id");
        take("representatives",
             "select s.idcase, p.family from parents p join stacion s on s.id_ill=p.id_ill order by s.idcase");
        take("diagnostics", "select o.id_stage, d.rec_rslt from onco_diagnostic d "
                            "join oncology o on o.id_onco=d.id_onco order by d.id");
        take("refusals",
             "select o.id_stage, d.id_dec from onco_decline d join oncology o on o.id_onco=d.id_onco order by d.id");
    });
    // The order is that of the cases in the file, and within a case that of its rows. For the
    // diagnostics, case 3 comes first with stage 7 (key 700, result 2) and stage 5 (key 500,
    // results 1 and 4), then case 1 with stage 6 and case 2 with stage 8, both with result 3.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"stays", {"3:2", "3:1", "1:1", "2:1", "6:1"}},
        {"operations", {"3:31", "3:32", "1:11", "1:12", "2:21"}},
        {"services", {"3:U31", "3:U32", "1:U11", "2:U21"}},
        {"representatives", {"1:ИВАНОВА", "2:ПЕТРОВА"}},
        {"diagnostics", {"7:2", "5:1", "5:4", "6:3", "8:3"}},
        {"refusals", {"7:3", "5:2", "5:4", "6:1", "8:1"}},
    };
    EXPECT_EQ(loaded, expected);
}

// The load writes a case and its stays as the registry's preparation for the
// XML output leaves them (the number of stays, the newborn code 0 of a case
// that has none, the bed profile, the specialty, the federal outcome and
// result), so that the preparation has no row to write again.
TEST(DbfLoad, WritesTheRowsAsThePreparationLeavesThem)
{
    PackageFixture f;
    f.runChecks = false;
    // The old outcome and the old result are both 1 but lead to different federal codes, 101 and
    // 102, so a load that mixed up the two columns would be noticed.
    for (const char* sql : {"insert into lst_koiki (tip, oms, new_bed, datebeg) values (3, 1, 40, '01.01.2020')",
                            "insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')",
                            "insert into result_fed (idrmp, old_result, datebeg) values (102, 1, '01.01.2011')"})
        f.exec(sql);
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(15)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 2, march(15), march(20)));
    // Spaces around the number are accepted: this stay is expected with specialty 76. The first
    // stay keeps the fixture's value and gets 27, and the third, whose text is not a number, gets
    // null.
    f.package["mtl.dbf"].rows.back()["VR_SPEC"] = " 76 ";
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 3, march(20), march(20)));
    f.package["mtl.dbf"].rows.back()["VR_SPEC"] = "терапевт"; // no number: no specialty
    f.package.write(f.folder());
    // Reads the cases and stays as one line of text per stay. It is called twice, between the load
    // and the preparation and again after the whole run, so the same query serves for both
    // pictures.
    const auto written = [&f] {
        std::vector<std::string> lines;
        for (const auto& row : f.rows("select s.mtlcnt, s.novor, s.ishod case_ishod, s.rslt case_rslt, m.nom_mtl, "
                                      "m.profil_bed, m.prvs, m.ishod, m.rslt from stacion s "
                                      "join mtl m on m.id_ill = s.id_ill order by m.nom_mtl")) {
            std::string line;
            for (const char* column :
                 {"MTLCNT", "NOVOR", "CASE_ISHOD", "CASE_RSLT", "NOM_MTL", "PROFIL_BED", "PRVS", "ISHOD", "RSLT"})
                line += valueText(row, column) + " ";
            lines.push_back(line);
        }
        return lines;
    };

    auto ctx = f.packageContext();
    ctx->startOffice = [](reception::ReceptionContext& c) { c.office = &sharedOffice(); };
    std::vector<std::string> loaded;
    ctx->stages.prepareDbfRegistry = [&, prepare = ctx->stages.prepareDbfRegistry](reception::ReceptionContext& c) {
        loaded = written();
        return prepare(c);
    };
    reception::receiveReport(*ctx);
    EXPECT_EQ(loaded, (std::vector<std::string>{"3 0 101 102 1 40 27 101 102 ", "3 0 101 102 2 40 76 101 102 ",
                                                "3 0 101 102 3 40 <null> 101 102 "}));
    // After the run the rows read the same as straight after the load. A value that the
    // preparation still had to fill in would differ between the two and point to something the
    // load left undone.
    EXPECT_EQ(written(), loaded);
}

// One package carries many independent rules, each tied to a case number: 1 for texts, diagnoses
// and payment kinds, 2 to 5 for the policy and the passport, 6 and 7 for the selection, 8 for the
// doctor. Changing one case's data affects the expectations that name its number.
TEST(DbfLoad, StoresTheCasesOfTheLocalHalfByTheRules)
{
    PackageFixture f;
    f.runChecks = false; // what is stored, before the checks refuse some of it
    f.exec("insert into vrachi (emp_id, surname, name, patr_name) values ('E1', 'ПЕТРОВ', 'ПЕТР', 'ПЕТРОВИЧ')");
    f.exec("insert into vrachi (emp_id, surname, name, patr_name) values ('E2', 'ПЕТРОВ', 'ПАВЕЛ', 'ПАВЛОВИЧ')");
    f.exec("insert into vrachi (emp_id, surname, name, patr_name) values ('E3', 'СИДОРОВ', 'СЕРГЕЙ', 'ИВАНОВИЧ')");
    auto& cases = f.package["stacion.dbf"].rows;
    auto& stays = f.package["mtl.dbf"].rows;
    // Each stay runs from day id to day 10 + id, which is where the 10 bed days expected below
    // come from. The stay of case id sits at index id - 1 of the list, and the lines that follow
    // rely on that.
    for (int id = 1; id <= 8; ++id) {
        cases.push_back(localCase(id, march(10 + id)));
        stays.push_back(wardStay(id, 1, march(id), march(10 + id)));
    }
    // 1: a rehabilitation stay first, then a high-tech one; diagnoses with
    // their dots and cases; the policy series and number padded.
    cases[0]["POLIS"] = " 14";
    cases[0]["STAC_DIAG"] = "i20.";
    cases[0]["SERIA"] = "ab";
    cases[0]["NUMBER"] = "123";
    stays[0]["VID_POM"] = "5";
    stays[0]["STAC_DIAG"] = "i20.";
    stays[0]["ACCOMP1"] = "i10";
    stays[0]["MES_ACC1"] = " ab ";
    stays[0]["ACCOMP_L1"] = "2";
    stays[0]["COMP2"] = " e11 ";
    // The second stay of case 1 is appended at the end and not put next to the first, so stays[1]
    // to stays[7] remain the stays of cases 2 to 8.
    stays.push_back(wardStay(1, 2, march(3), march(11)));
    stays.back()["OPLAT"] = "6";
    stays.back()["VMP_MET"] = "77";
    stays.back()["VID_POM"] = "0";
    // 2-5: the policy rule; 3 with a series the passport rule refuses.
    cases[1]["POLIS"] = " 2216";
    stays[1]["STAC_DIAG"] = "i2";
    cases[2]["POLIS"] = " 2566";
    cases[2]["D_SERIA"] = "3701";
    cases[3]["POLIS"] = "";
    cases[4]["POLIS"] = "2778";
    // 6: discharged before the period; 7: out-of-territory; 8: a doctor's
    // name that is a pattern.
    cases[5]["OUT_STAC"] = "20.02.2021";
    // Both dates move to February. The tests of cases left out show that DZ can place a case in
    // the period when the discharge date is missing, so the two are kept in step.
    cases[5]["DZ"] = "20.02.2021";
    cases[6]["POL_OBL"] = "1138";
    stays[7]["VR_FIO"] = "%";
    // The surgeon is written in small letters and with a space between the initials, while the
    // doctors' table has capitals and full names. He must still be found as E3.
    f.package["operat.dbf"].rows.push_back({{"ID", "2"}, {"OPERATION", "5"}, {"DATA_OPER", "05.03.2021"},
                                            {"FIO", "сидоров с. и."}, {"USLUG", "A16.1"}});
    f.receive();

    ASSERT_EQ(f.count("select count(*) from reports"), 1);
    const auto report = f.rows("select * from reports").at(0);
    EXPECT_EQ(report["LPU"].toInt(), 7);
    EXPECT_EQ(report["INOGOR"].toText(), "0");
    EXPECT_EQ(report["PR_NOV"].toInt(), 1);
    EXPECT_TRUE(report["SUM_SF"].isNull()); // forming: no invoice
    EXPECT_EQ(report["DATE_BEG"].toDate(), march(1));
    EXPECT_EQ(report["FILE_OSH"].toText(), f.run.act.actFilePath);
    EXPECT_EQ(f.run.exchange.repnLocal, report["REPN"].toInt());

    struct Expect {
        int idcase;
        const char* column;
        const char* value;
    };
    // Values in the database after the load. The series is padded on the left to 9 characters and
    // the number to 16, so "ab" becomes seven spaces and "AB"; ENP keeps the plain "123". Of the
    // policy kinds, those of cases 1 to 4 become 0 and only 2778 of case 5 is kept.
    const Expect expected[] = {
        {1, "POLIS", "0"},       {2, "POLIS", "0"},         {3, "POLIS", "0"},         {4, "POLIS", "0"},
        {5, "POLIS", "2778"},    {1, "SERIA", "       AB"}, {1, "ENP", "123"},
        {1, "NUMBER", "             123"},                   {1, "FAMILY", "ИВАНОВ"},   {1, "STAC_DIAGS", "I20"},
        {1, "PR_NOV", "0"},      {1, "FOR_POM", "<null>"},  {1, "MTLCNT", "2"},        {1, "VOZRAST", "60"},
    };
    std::map<int, db::Row> byCase;
    for (const db::Row& row : f.rows("select * from stacion"))
        byCase.emplace(static_cast<int>(row["IDCASE"].toInt()), row);
    EXPECT_EQ(byCase.size(), 6u); // 1-5 and 8
    EXPECT_FALSE(byCase.contains(6));
    EXPECT_FALSE(byCase.contains(7));
    for (const Expect& e : expected) {
        ASSERT_TRUE(byCase.contains(e.idcase)) << e.idcase;
        EXPECT_EQ(valueText(byCase.at(e.idcase), e.column), e.value) << e.idcase << " " << e.column;
    }
    // The suspects are listed by the database's key of the case, ID_ILL, and not by the package's
    // ID. Case 3 is there for its passport series; being listed does not keep it from being
    // loaded.
    EXPECT_EQ(f.run.checks.docFormatSuspects, std::vector<std::string>{byCase.at(3)["ID_ILL"].toText()});

    // The stays of both payment kinds, their diagnoses and kinds of care.
    const auto mtl = f.rows("select m.*, s.idcase from mtl m join stacion s on s.id_ill=m.id_ill "
                            "where s.idcase in (1, 2, 8) order by s.idcase, m.nom_mtl");
    // Four rows in a fixed order: indexes 0 and 1 are the two stays of case 1, index 2 is case 2
    // and index 3 is case 8. The expectations below address them by index.
    ASSERT_EQ(mtl.size(), 4u);
    EXPECT_EQ(valueText(mtl[0], "STAC_DIAG"), "I20");
    EXPECT_EQ(valueText(mtl[0], "ACCOMP1"), "I10");
    EXPECT_EQ(valueText(mtl[0], "MES_ACC1"), "AB");
    EXPECT_EQ(valueText(mtl[0], "COMP2"), "E11");
    EXPECT_EQ(mtl[0]["VID_POM"].toInt(), 5);
    // The method 77 was given to the second stay only. The first, of another payment kind, has 0,
    // so the value is not carried over from stay to stay.
    EXPECT_EQ(mtl[0]["VMP_MET"].toInt(), 0);
    EXPECT_EQ(mtl[0]["KDGUZO"].toInt(), 10);
    EXPECT_EQ(valueText(mtl[0], "IDDOKT"), "E2"); // ПЕТРОВ П.П.: the largest of both matches
    EXPECT_EQ(mtl[1]["OPLAT"].toInt(), 6);
    EXPECT_EQ(mtl[1]["VMP_MET"].toInt(), 77);
    EXPECT_EQ(mtl[1]["VID_POM"].toInt(), 32); // 6 div 6 + 31
    EXPECT_TRUE(mtl[1]["P_PER"].isNull());
    EXPECT_EQ(valueText(mtl[2], "STAC_DIAG"), "I2");
    EXPECT_EQ(valueText(mtl[3], "IDDOKT"), ""); // "%" matches no doctor
    const auto diags = f.rows("select diag, mes, vr_action, status from diags order by status desc");
    // The first stay names two further diagnoses, and each becomes a row of its own. I10 from
    // ACCOMP1 has status 23 and takes MES_ACC1 and ACCOMP_L1 with it; E11 from COMP2 has status 22
    // and no MES. Sorting by status puts I10 first.
    ASSERT_EQ(diags.size(), 2u);
    EXPECT_EQ(valueText(diags[0], "DIAG"), "I10");
    EXPECT_EQ(valueText(diags[0], "MES"), "AB");
    EXPECT_EQ(diags[0]["VR_ACTION"].toInt(), 2);
    EXPECT_EQ(diags[0]["STATUS"].toInt(), 23);
    EXPECT_EQ(valueText(diags[1], "DIAG"), "E11");
    EXPECT_TRUE(diags[1]["MES"].isNull());
    EXPECT_EQ(diags[1]["STATUS"].toInt(), 22);
    const auto operat = f.rows("select * from operat");
    ASSERT_EQ(operat.size(), 1u);
    EXPECT_EQ(valueText(operat[0], "IDDOKT"), "E3");
    // The operation row carries no diagnosis; the stored I2 is that of the stay of case 2.
    EXPECT_EQ(valueText(operat[0], "DIAG_USL"), "I2");

    // The rehabilitation case's payment kind is corrected in the file.
    EXPECT_EQ(oplatInFile(f.folder()), (std::vector<int>{7, 1, 1, 1, 1, 1, 1, 1}));
    const auto& journal = f.ui.journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "progress.text: Загрузка данных (мест.)..."), journal.end());
}

// Case 2 was discharged in January, outside the period. It is loaded when its REPEAT_UPL is 1, and
// then stored with PR_NOV 1. The first round runs without that field in the file at all, which
// must be accepted and leaves case 1 alone.
TEST(DbfLoad, RepeatedCasesJoinTheSelectionWhateverTheirDates)
{
    struct Case {
        bool field;
        std::vector<int> loaded;
    };
    for (const Case& c : {Case{false, {1}}, Case{true, {1, 2}}}) {
        PackageFixture f;
        auto& cases = f.package["stacion.dbf"].rows;
        cases = {localCase(1, march(20)), localCase(2, DateTime::fromDate(2021, 1, 20))};
        cases[1]["DZ"] = "20.01.2021";
        f.package["mtl.dbf"].rows = {wardStay(1, 1, march(10), march(20)),
                                     wardStay(2, 1, DateTime::fromDate(2021, 1, 10), DateTime::fromDate(2021, 1, 20))};
        if (c.field) {
            // The field is added to the file's structure before a row uses it. Case 1 gets no
            // value there, and an empty mark counts as not repeated: its PR_NOV stays 0.
            f.package["stacion.dbf"].addField({"REPEAT_UPL", dbf::FieldType::Numeric, 1, 0});
            cases[1]["REPEAT_UPL"] = "1";
        }
        f.receive();
        std::vector<int> loaded;
        for (const auto& row : f.rows("select idcase, pr_nov from stacion order by idcase")) {
            loaded.push_back(static_cast<int>(row["IDCASE"].toInt()));
            EXPECT_EQ(row["PR_NOV"].toInt(), row["IDCASE"].toInt() == 2 ? 1 : 0);
        }
        EXPECT_EQ(loaded, c.loaded) << c.field;
    }
}

// A newborn's code is put together from the sex, the birth date as ddmmyy and a number among the
// children of the same mother. The twins born on 15.03.2020 give 1 150320 1 and 2 150320 2, the
// second counted after the first because its case comes later.
TEST(DbfLoad, TwinsGetTheirNewbornCodesInTheOrderOfTheirCases)
{
    PackageFixture f;
    f.runChecks = false; // what is stored, before the checks refuse some of it
    // The children are born and treated in March 2020, so the request's period and its year text
    // have to move there together; otherwise the cases would fall outside the selection.
    f.request.dPS = DateTime::fromDate(2020, 3, 1);
    f.request.dPP = DateTime::fromDate(2020, 3, 31);
    f.request.yearText = "2020";
    auto& cases = f.package["stacion.dbf"].rows;
    for (int id = 1; id <= 3; ++id) {
        cases.push_back(localCase(id, DateTime::fromDate(2020, 3, 25)));
        cases.back()["IN_STAC"] = "20.03.2020";
        cases.back()["DR"] = "15.03.2020";
        f.package["mtl.dbf"].rows.push_back(
            wardStay(id, 1, DateTime::fromDate(2020, 3, 20), DateTime::fromDate(2020, 3, 25)));
        // All three children have the same mother, written with a leading space and in small
        // letters. The last check of the test shows the name stored trimmed and in capitals.
        f.package["parents.dbf"].rows.push_back(
            {{"ID", std::to_string(id)}, {"FAMILY", " иванова"}, {"NAME", "мария"}, {"FATHER", "петровна"},
             {"DR", "01.02.1990"}});
    }
    cases[1]["POL"] = "2";
    // The third child, of the same mother, is a month old on admission.
    cases[2]["DR"] = "20.02.2020";
    f.receive();
    std::vector<std::string> codes;
    for (const auto& row : f.rows("select novor from stacion order by idcase"))
        codes.push_back(valueText(row, "NOVOR"));
    // The preparation for the exchange gives 0 to a case without a code.
    EXPECT_EQ(codes, (std::vector<std::string>{"11503201", "21503202", "0"}));
    EXPECT_EQ(valueText(f.rows("select family from parents").at(0), "FAMILY"), "ИВАНОВА");
}

// The newborn codes look up the representatives of one person, not every
// case of the month: a package four times larger reads no more of the
// representatives per case.
TEST(DbfLoad, TheNewbornCodesReadNoMoreRepresentativesPerCaseInALargerPackage)
{
    // Returns how many records of PARENTS the database read for each case of a run. If every case
    // went through all representatives, the figure would grow with the package, about fourfold
    // from 10 cases to 40.
    const auto readsPerCase = [](int cases) {
        PackageFixture f;
        f.runChecks = false;
        for (int id = 1; id <= cases; ++id) {
            f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
            f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
            // The mothers share their full name and differ only in the birth date, one day apart.
            // A search by name alone would therefore meet every one of them, and the test would
            // see it.
            f.package["parents.dbf"].rows.push_back(
                {{"ID", std::to_string(id)}, {"FAMILY", "Иванова"}, {"NAME", "Мария"}, {"FATHER", "Петровна"},
                 {"DR", DateTime(DateTime::fromDate(1960, 1, 1).days() + id).toDateText()}});
        }
        // The counter is taken before and after, and the difference used, so what was read earlier
        // on this database does not count.
        const std::int64_t before = recordReads(*f.dm.ibdb())["PARENTS"];
        f.receive();
        return static_cast<double>(recordReads(*f.dm.ibdb())["PARENTS"] - before) / cases;
    };
    const double small = readsPerCase(10);
    const double large = readsPerCase(40);
    // The division by the number of cases makes the two runs comparable; the tenth on top leaves
    // room for small fixed costs.
    EXPECT_LE(large, small * 1.1) << small << " per case of 10, " << large << " of 40";
}

// The same package is received twice on one database, first for hospital 117 and then for 7.
// Sorting by REPN gives the registries in the order they were made, so rows[0] belongs to 117 with
// form of care 3 and rows[1] to 7 with null.
TEST(DbfLoad, OnlyHospital117StoresAFormOfCare)
{
    PackageFixture f;
    f.exec("insert into lpu (id, name, mcod) values (117, 'ГБ117', '450117')");
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
    for (const std::int64_t lpu : {117, 7}) {
        // The run's state is begun anew for each hospital, so nothing the first reception recorded
        // reaches the second.
        f.run = common::RunState{}; // as the main button leaves it
        f.request.curLpuId = lpu;
        f.receive();
    }
    const auto rows = f.rows("select r.lpu, s.for_pom from stacion s join reports r on r.repn=s.repn order by r.repn");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["FOR_POM"].toInt(), 3);
    EXPECT_TRUE(rows[1]["FOR_POM"].isNull());
}

// The package's one case is from another territory, so the local half is empty. The run says so in
// the act, creates no row in reports and leaves halfHasData false; an empty half is a normal
// outcome and not an error.
TEST(DbfLoad, NoLocalCaseWritesItsLineAndNoRegistry)
{
    PackageFixture f;
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["stacion.dbf"].rows[0]["POL_OBL"] = "1138";
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
    f.receive();
    const auto body = f.actBody();
    EXPECT_NE(std::find(body.begin(), body.end(),
                        "В базе не найден ни один больной по местному населению, относящийся к выбранному периоду."),
              body.end());
    EXPECT_EQ(f.count("select count(*) from reports"), 0);
    EXPECT_FALSE(f.run.exchange.halfHasData);
}

// The third case has a policy series of 10 characters where 9 fit, so the load fails after it has
// begun to store rows. Every case has rows in the child tables as well, which makes the check for
// empty tables meaningful for each of them.
TEST(DbfLoad, ALoadFailingAtItsThirdCaseLeavesNoRowOfItsRegistry)
{
    PackageFixture f;
    for (int id = 1; id <= 4; ++id) {
        f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
        f.package["mtl.dbf"].rows.back()["ACCOMP1"] = "I10";
        f.package["operat.dbf"].rows.push_back({{"ID", std::to_string(id)}, {"OPERATION", "5"}});
        f.package["parents.dbf"].rows.push_back({{"ID", std::to_string(id)}, {"FAMILY", "Иванова"}});
        f.package["mtlusl.dbf"].rows.push_back({{"ID", std::to_string(id)}, {"NOM_MTL", "1"}, {"USLUG", "A1"}});
    }
    f.package["stacion.dbf"].rows[2]["SERIA"] = "1234567890";
    // The message names the case by its history number, so a recognisable one is set here. The
    // user then sees two boxes, first the reason and then how many registries were removed.
    f.package["stacion.dbf"].rows[2]["NOMIB"] = "И-77";
    f.ui.expectMessage("Серия полиса длиннее 9 знаков в истории болезни И-77");
    f.ui.expectMessage("Приём не завершён, его реестры удалены: 1.");
    f.receive();
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.icon, ui::MessageIcon::Error);
    for (const char* table : {"reports", "stacion", "mtl", "diags", "operat", "parents", "mtlusl"})
        EXPECT_EQ(f.count(std::string("select count(*) from ") + table), 0) << table;
    // The act as far as the run got, with the box's reason and what went,
    // closed; no viewer.
    const auto body = f.actBody();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[body.size() - 2], f.ui.messages().at(0).request.text);
    EXPECT_EQ(body.back(), "Приём не завершён, его реестры удалены: 1.");
    EXPECT_EQ(f.ui.acts().size(), 0u);
}

// A stop during the load (the window closed, a termination signal) takes
// the load's registry with it, and the act ends with why and what went.
TEST(DbfLoad, AStopDuringTheLoadLeavesNoRowOfItsRegistryAndTheActSaysWhy)
{
    PackageFixture f;
    for (int id = 1; id <= 3; ++id) {
        f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    }
    f.package.write(f.folder());
    // The stopping object wraps the fixture's interface and is given to the run in its place. The
    // context is built here by hand for that reason, with its own fixed clock.
    StopAt stopping(f.ui, 2);
    reception::ReceptionContext ctx(f.request, f.run, f.dm, stopping);
    ctx.now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
    f.ui.expectMessage("Приём не завершён, его реестры удалены: 1.");
    // A stop leaves receiveReport as RunAborted, unlike the bad policy series above, which ends in
    // a message and an ordinary return. The registry must already be gone and the act closed when
    // the exception arrives here.
    EXPECT_THROW(reception::receiveReport(ctx), common::RunAborted);
    f.ui.verify();
    for (const char* table : {"reports", "stacion", "mtl"})
        EXPECT_EQ(f.count(std::string("select count(*) from ") + table), 0) << table;
    const auto body = f.actBody();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(body.end() - 2, body.end()),
              (std::vector<std::string>{common::kRunStoppedReason, "Приём не завершён, его реестры удалены: 1."}));
}

// The package links its oncology tables by its own keys: 501 for the oncology row, 11 and 12 for
// the treatments. The database hands out others, so the load has to translate each link, and the
// checks follow the stored keys by joins instead of expecting the package's numbers.
TEST(DbfLoad, TheOncologyChainIsLinkedByTheDatabasesKeys)
{
    PackageFixture f;
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
    f.package["oncology.dbf"].rows = {{{"ID", "1"}, {"ID_ONCO", "501"}, {"NOM_MTL", "1"}, {"ID_STAGE", "3"},
                                       {"DIST_METAS", "1"}, {"DOSE", "2.5"}}};
    // The kind of diagnostic decides which fields are kept. Type 1 keeps ID_G_T and loses ID_MARK;
    // type 2 loses ID_G_S and keeps ID_M_R. The row for 999 has no oncology row to belong to and
    // is dropped, so two of the three remain.
    f.package["onco_diagnostic.dbf"].rows = {
        {{"ID_ONCO", "501"}, {"DIAG_TYPE", "1"}, {"ID_G_S", "4"}, {"ID_G_T", "5"}, {"ID_MARK", "6"}},
        {{"ID_ONCO", "501"}, {"DIAG_TYPE", "2"}, {"ID_G_S", "4"}, {"ID_MARK", "6"}, {"ID_M_R", "7"}},
        {{"ID_ONCO", "999"}, {"DIAG_TYPE", "1"}}};
    f.package["onco_decline.dbf"].rows = {{{"ID_ONCO", "501"}, {"ID_DEC", "2"}, {"DATE_DEC", "12.03.2021"}}};
    // REFLEX is stored turned round: the 0 of treatment 11 becomes 1 and the 1 of treatment 12
    // becomes null, as the list of drugs below shows.
    f.package["onco_uslug.dbf"].rows = {{{"ID_ONCO", "501"}, {"ID_ONC_USL", "11"}, {"ID_U_TYPE", "2"}, {"REFLEX", "0"}},
                                        {{"ID_ONCO", "501"}, {"ID_ONC_USL", "12"}, {"ID_U_TYPE", "3"}, {"REFLEX", "1"}}};
    // The drug of treatment 12 comes before those of 11, so pairing drugs with treatments by their
    // position would give D3 to the wrong one.
    f.package["onco_medicals.dbf"].rows = {{{"ID_ONC_USL", "12"}, {"CODE_DRUG", "D3"}},
                                           {{"ID_ONC_USL", "11"}, {"CODE_DRUG", "D1"}},
                                           {{"ID_ONC_USL", "11"}, {"CODE_DRUG", "D2"}}};
    f.package["consilium.dbf"].rows = {{{"ID_ONCO", "501"}, {"PR_CONS", "1"}, {"DT_CONS", "11.03.2021"}}};
    f.package["onco_direction.dbf"].rows = {{{"ID", "1"}, {"NOM_MTL", "1"}, {"DIR_TYPE", "2"}, {"USLUG_TO", "B1"}}};
    f.receive();

    const auto onco = f.rows("select o.*, s.idcase from oncology o join stacion s on s.id_ill=o.id_ill");
    ASSERT_EQ(onco.size(), 1u);
    const std::int64_t idOnco = onco[0]["ID_ONCO"].toInt();
    EXPECT_EQ(onco[0]["IDCASE"].toInt(), 1);
    EXPECT_EQ(onco[0]["ID_STAGE"].toInt(), 3);
    EXPECT_TRUE(onco[0]["DIST_METAS"].isNull()); // 1 is stored as none
    EXPECT_DOUBLE_EQ(onco[0]["DOSE"].toDouble(), 2.5);
    const auto diagnostics = f.rows("select * from onco_diagnostic order by diag_type");
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0]["ID_ONCO"].toInt(), idOnco);
    EXPECT_EQ(diagnostics[0]["ID_G_T"].toInt(), 5);
    EXPECT_TRUE(diagnostics[0]["ID_MARK"].isNull());
    EXPECT_TRUE(diagnostics[1]["ID_G_S"].isNull());
    EXPECT_EQ(diagnostics[1]["ID_M_R"].toInt(), 7);
    EXPECT_EQ(f.count("select count(*) from onco_decline where id_onco=" + std::to_string(idOnco)), 1);
    // Each drug under the treatment the package named.
    std::vector<std::string> drugs;
    for (const auto& row : f.rows("select u.id_u_type, u.reflex, m.code_drug from onco_medicals m "
                                  "join onco_uslug u on u.id_onc_usl=m.id_onc_usl order by m.code_drug"))
        drugs.push_back(row["ID_U_TYPE"].toText() + ":" + valueText(row, "REFLEX") + ":" + row["CODE_DRUG"].toText());
    EXPECT_EQ(drugs, (std::vector<std::string>{"2:1:D1", "2:1:D2", "3:<null>:D3"}));
    EXPECT_EQ(f.count("select count(*) from onco_uslug where id_onco=" + std::to_string(idOnco)), 2);
    // The package's row names just the oncology key 501. That it is stored with the case and with
    // stay 1 shows that both were taken from the oncology row it belongs to.
    EXPECT_EQ(f.count("select count(*) from consilium c join stacion s on s.id_ill=c.id_ill where c.nom_mtl=1"), 1);
    EXPECT_EQ(valueText(f.rows("select uslug_to from onco_direction").at(0), "USLUG_TO"), "B1");
}

// The invoice of the local half is the sum of the total lines of both invoice workbooks: 1000.50 +
// 200 = 1200.50. The line is found by its first word whatever the case of its letters and the
// space before it, and the sum stands in column 8 of one book and 9 of the other.
TEST(DbfLoad, AFundAcceptsWithTheInvoicedSumOfItsWorkbooks)
{
    PackageFixture f;
    f.request.role = common::Role::Fund;
    f.request.mode = Mode::Accept;
    f.package["stacion.dbf"].rows = {localCase(1, march(20)), localCase(2, march(21)), localCase(3, march(22))};
    // The third case is from another territory and does not belong to the local half, so two cases
    // are expected in the database.
    f.package["stacion.dbf"].rows[2]["POL_OBL"] = "1138";
    for (int id = 1; id <= 3; ++id)
        f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, " всего по счету"}, {17, 3, "250"}, {17, 8, "1000.50"}});
    writeWorkbook(f.folder() / "sfakt1_FF.xls", {{18, 1, "ВСЕГО"}, {18, 9, "200"}});
    writeWorkbook(f.folder() / "sreestr1.xls", {{1, 1, "реестр"}});
    writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
    f.receive();
    const auto report = f.rows("select sum_sf from reports").at(0);
    EXPECT_DOUBLE_EQ(report["SUM_SF"].toDouble(), 1200.5);
    EXPECT_EQ(f.count("select count(*) from stacion"), 2);
    EXPECT_EQ(f.run.act.actTotals.invoiceBedDays, 250);
    EXPECT_EQ(f.ui.acts().size(), 1u);
}

// A case whose ward stays are not numbered from 1 is an error of the
// hospital's own database; its sum comes from the registry workbook, from the
// first line below the header with its history number and surname.
TEST(DbfLoad, TheFormingErrorsOfAFundsAcceptanceAreSummedFromTheRegistryWorkbook)
{
    PackageFixture f;
    f.request.role = common::Role::Fund;
    f.request.mode = Mode::Accept;
    f.package["stacion.dbf"].rows = {localCase(1, march(20)), localCase(2, march(21))};
    // The single stay of case 1 has number 2, which is the numbering error the act has to report.
    // Case 2 starts at 1 and must not appear in the list.
    f.package["mtl.dbf"].rows = {wardStay(1, 2, march(10), march(20)), wardStay(2, 1, march(11), march(21))};
    writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, " всего по счету"}, {17, 3, "250"}, {17, 8, "1000.50"}});
    writeWorkbook(f.folder() / "sreestr1.xls", {{7, 2, "1001"}, {7, 3, "ПЕТРОВ П.П."}, {7, 14, "7"},
                                                {8, 2, " 1001 "}, {8, 3, "ИВАНОВ И.И."}, {8, 14, "1500.5"},
                                                {9, 3, "Итого"}, {10, 2, "1001"}, {10, 3, "ИВАНОВ"}, {10, 14, "9"}});
    writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
    f.receive();

    const auto body = f.actBody();
    const auto title = std::find(body.begin(), body.end(),
                                 "Обнаружены ошибки, допущенные при формировании базы пролеченных больных по местному "
                                 "населению по программе \"Ветрокас\":");
    ASSERT_LT(title + 6, body.end());
    // The table begins with its title, a ruler, the column heads and another ruler, so the first
    // case stands at index 4. After its closing ruler comes the total at index 6.
    EXPECT_EQ(title[4], "|           1001|              ИВАНОВ|    1500.5|Наруш.нумер.МТЛов." + std::string(47, ' ') + "|");
    EXPECT_EQ(title[6], "|                        ИТОГО СУММА |    1500.5|");
    EXPECT_EQ(title[8], "Всего по некорректным данным по местному населению: 1500.5");
    // The faulty case is reported and also loaded: both cases are in the database.
    EXPECT_EQ(f.count("select count(*) from stacion"), 2);
}

// VID_POM 5 calls for the payment kind to be corrected in stacion.dbf, but the file has no OPLAT
// field to write to. The correction comes before the load, so the run ends with an exception while
// the database still has no registry.
TEST(DbfLoad, APackageFileThatCannotBeCorrectedStopsTheRunBeforeAnyRow)
{
    PackageFixture f;
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["stacion.dbf"].removeField("OPLAT");
    // The value is taken out of the row together with the field, so the row does not name a column
    // that the file no longer has.
    f.package["stacion.dbf"].rows[0].erase("OPLAT");
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
    f.package["mtl.dbf"].rows[0]["VID_POM"] = "5";
    f.package.write(f.folder());
    const std::string before = readFile(f.folder() / "stacion.dbf");
    try {
        f.receive();
        ADD_FAILURE() << "the run went on";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Не удалось исправить файл stacion.dbf"), std::string::npos) << e.what();
    }
    // The file is compared byte by byte with its content before the run, so a correction that
    // failed halfway and left a changed file would be found.
    EXPECT_EQ(readFile(f.folder() / "stacion.dbf"), before);
    EXPECT_EQ(f.count("select count(*) from reports"), 0);
}
