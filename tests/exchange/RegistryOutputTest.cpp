/*
 * Forms the packages that a hospital or the fund sends to each recipient, and checks their files,
 * their sums and the marks left on the registries. A test receives the fixture's package, alters
 * rows or the request, and then calls formAll for the whole run, or splitDbfByInsurer or
 * buildInsurerRegistry for one recipient. The zip files are read back and compared with stored
 * files or searched for single elements. Role, acts connection and request are set before output()
 * is called, and changes are committed before the marks are read. The last test loads a formed
 * package into a second database.
 */
#include "ActsDb.h"
#include "OtherRegistries.h"
#include "OutputFixture.h"
#include "ZipBuilder.h"

#include "checks/MekSanctions.h"
#include "platform/db/Connection.h"

#include "platform/os/Process.h"
#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using exchange::PopulationHalf;
using test::OutputFixture;
namespace fs = std::filesystem;

namespace {

// Holds the XML files as they must come out, byte for byte. A deliberate change of the output
// needs the matching file here changed too.
const fs::path expectedFolder = test::sourceDir() / "tests" / "fixtures" / "exchange" / "output";

// Asks xmllint, a parser independent of the program's own; exit code 0 means that it read the file
// without an error. It has to be installed at this path.
bool wellFormed(const fs::path& xml)
{
    return os::runProgram("/usr/bin/xmllint", {"--noout", xml.string()}) == 0;
}

// The values selected for the stay of the case of that family.
std::string ofCase(const std::string& family, const std::string& values)
{
    // Used both as a query and as the source of an insert, where values mixes literals with
    // columns of s (the case) and m (its stay). The join gives one row per stay, so an insert
    // through it adds as many rows as the case has stays, and the family is what ties test data to
    // generated keys.
    return "select " + values + " from stacion s join mtl m on m.id_ill = s.id_ill where s.family = '" + family + "'";
}

// Ordered by number, so that tests can go through the registries in a fixed order; a registry not
// yet sent has null in uploaded.
std::vector<db::Row> marks(OutputFixture& f)
{
    return f.seen("select repn, uploaded, date_time_out_mek, date_time_lock from reports order by repn");
}

// Loads the fixture's package and gives its stays the reference values of
// their KSG, a council, coefficients, a referral and the oncology data that
// the expected files hold.
void receiveWithDetail(OutputFixture& f)
{
    // Set before receive, because the stay's group has to be in the package that is loaded; the
    // changes below are made to the loaded rows instead.
    auto& stay = f.package.recipients[0].main.cases[0].stays[0];
    stay.ksgId = "st13.002";
    f.receive();
    // The reference values of the KSG on the discharge date; a stay that
    // finds its profile through its bed profile.
    f.run("insert into koef_diff (koef, dbeg) values (1.105, '01.01.2021')");
    // A second coefficient whose period ended in 2020. A look-up that ignored the dates would find
    // two rows.
    f.run("insert into koef_diff (koef, dbeg, dend) values (1.3, '01.01.2020', '31.12.2020')");
    f.run("insert into base_cost (tp, cost, datebeg) values (1, 25000.5, '01.01.2021')");
    // Same start date as the row above but another tp, so the cost cannot be told by its date
    // alone.
    f.run("insert into base_cost (tp, cost, datebeg) values (5, 15000, '01.01.2021')");
    // Keyed by the group given to the first stay above, so the two values have to change together.
    f.run("insert into spr_ksg_cost (id, ksg, ts, dbeg, kz, kz2) values (1, 'st13.002', 1, '01.01.2021', 1.2, 1.1)");
    f.run("insert into ur_koef (level_result, date_beg, koef) values ('ur2', '01.01.2021', 1.05)");
    f.run("update mtl set ur_cost = 'ur2'");
    f.run("insert into fed_to_vidir (kod_old, kod_new) values (5, 31)");
    f.run("insert into profil_bed (bed_id, id_mp, datebeg) values (12, 31, '01.01.2020')");
    // With pr_fed empty the profile has to be found by steps: pr_oms 5 leads through fed_to_vidir
    // to 31, and profil_bed has bed 12 for 31.
    f.run("update mtl set pr_fed = null, pr_oms = 5 where id_ill = (select id_ill from stacion where family = 'ПЕТРОВА')");
    // A council and coefficients of the first case's stay; a referral and the
    // oncology data of the oncology case's.
    f.run("insert into mtlusl (id, id_ill, repn, nom_mtl, dokaz, uslug, kolvo) " +
          ofCase("ПЕТРОВА", "1, s.id_ill, s.repn, m.nom_mtl, '05.03.2021', 'B03.016.003', 1"));
    f.run("insert into consilium (id_cons, id_ill, nom_mtl, pr_cons, dt_cons) " +
          ofCase("ИВАНОВ", "1, s.id_ill, m.nom_mtl, 1, '04.03.2021'"));
    // Coefficient 7 goes in before 3, so insertion order and key order differ and the expected
    // file fixes the order of the output.
    f.run("insert into mtl_kslp (mtl_id, koef_id, koef_value) " + ofCase("ИВАНОВ", "m.id, 7, 0.9"));
    f.run("insert into mtl_kslp (mtl_id, koef_id, koef_value) " + ofCase("ИВАНОВ", "m.id, 3, 1.2"));
    // The referral and the oncology rows below hang on the one oncology case; the rows after the
    // next insert refer to it by id_onco 1.
    f.run("insert into onco_direction (id_ill, nom_mtl, napr_mo, dir_type, method, uslug_to, date_dir) " +
          ofCase("КУЗНЕЦОВ", "s.id_ill, m.nom_mtl, 370002, 3, 1, 'A06.09.005', '10.03.2021'"));
    f.run("insert into oncology (id_onco, id_ill, nom_mtl, repn, id_cause, id_stage) " +
          ofCase("КУЗНЕЦОВ", "1, s.id_ill, m.nom_mtl, s.repn, 1, 12"));
    f.run("insert into onco_diagnostic (id, id_onco, diag_date, diag_type, id_g_s, id_g_t, rec_rslt) "
          "values (1, 1, '05.03.2021', 1, 3, 4, 1)");
    f.run("insert into onco_decline (id, id_onco, id_dec, date_dec) values (1, 1, 2, '06.03.2021')");
    f.run("insert into onco_uslug (id_onc_usl, id_onco, id_u_type, id_t_line, id_t_cycle) values (1, 1, 2, 1, 3)");
    // Drug RN1 comes twice, its later date first and RN2 in between. Neither the drugs nor the
    // dates are in order as inserted, so an output that relied on the order of the rows would
    // differ from the expected file.
    f.run("insert into onco_medicals (id_onc_usl, code_drug, code_schem, date_inj) values (1, 'RN1', 'sh1', '07.03.2021')");
    f.run("insert into onco_medicals (id_onc_usl, code_drug, code_schem, date_inj) values (1, 'RN2', 'sh1', '06.03.2021')");
    f.run("insert into onco_medicals (id_onc_usl, code_drug, code_schem, date_inj) values (1, 'RN1', 'sh1', '06.03.2021')");
}

} // namespace

// Each recipient's package holds its pairs and the sender's reference files;
// every file is the one expected, read back by our reader, python3 and
// xmllint; the XML files are gone and the registries are marked.
TEST(RegistryOutput, AHospitalFormsOnePackagePerRecipient)
{
    OutputFixture f;
    receiveWithDetail(f);
    const auto packages = f.formAll();
    // Committed so that the marks checked at the end are the stored state of the registries.
    f.tr->commit();

    // The names stand in the order of the archive: persons and cases of the plain pair, then the
    // oncology pair, then the reference files. Only the first insurer has an oncology case, so the
    // others have one pair. The archive bears the name of the plain case file.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"2778/HM370001S45001_21031.zip",
         {"LM370001S45001_21031.xml", "HM370001S45001_21031.xml", "LCM370001S45001_21031.xml",
          "CM370001S45001_21031.xml", "EMP_LIST_370001.XML", "holding.xml"}},
        {"2779/HM370001S45002_21031.zip",
         {"LM370001S45002_21031.xml", "HM370001S45002_21031.xml", "EMP_LIST_370001.XML", "holding.xml"}},
        {"Иногородние/HM370001T45_21031.zip",
         {"LM370001T45_21031.xml", "HM370001T45_21031.xml", "EMP_LIST_370001.XML", "holding.xml"}},
    };
    ASSERT_EQ(packages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, files] = expected[i];
        SCOPED_TRACE(name);
        const fs::path package = f.temp / name;
        // The packages come back in the order of the recipients, the two insurers first and the
        // out-of-territory group last.
        ASSERT_EQ(packages[i], package);
        // A folder for each package, since the reference files have the same names in all three
        // and would overwrite one another.
        const fs::path unpacked = f.dir.path() / ("unpacked" + std::to_string(i));
        EXPECT_EQ(OutputFixture::unzip(package, unpacked), files);
        std::string listing;
        for (const auto& file : files)
            listing += file + " 8 2\n";
        // Python reads the archive without any of the program's zip code, so an error shared by
        // the program's writer and reader would still show.
        EXPECT_EQ(test::zipListingByPython(package, f.dir.path() / "list.txt"), listing);
        for (const auto& file : files) {
            // For the reference files just the names and their order are checked; there are no
            // expected files for them.
            if (file.find("LIST_") != std::string::npos || file == "holding.xml")
                continue;
            SCOPED_TRACE(file);
            EXPECT_TRUE(wellFormed(unpacked / file));
            // The comparison is by bytes, so a change in encoding, number format or element order
            // fails even where the XML stays well formed.
            EXPECT_EQ(test::readFile(unpacked / file), test::readFile(expectedFolder / file));
        }
        // The package stays alone in its folder; the unpacked reception copy is gone.
        EXPECT_EQ(f.filesIn(package.parent_path()), std::vector<std::string>{package.filename().string()});
    }
    // Forming uses the same folder as reception did, where this package had been unpacked under
    // its own name.
    EXPECT_FALSE(fs::exists(f.temp / "HM370001S45001_21031"));

    const auto rows = marks(f);
    // Three packages but two registries: both insurers' cases come from the local registry and the
    // third package from the out-of-territory one.
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row["UPLOADED"].toInt(), 1);
        // The stamps can be compared with a constant because the fixture runs at a fixed time;
        // both columns must hold the same moment.
        EXPECT_EQ(row["DATE_TIME_OUT_MEK"].toDate(), DateTime::fromDateTime(2021, 4, 5, 10, 15, 20));
        EXPECT_EQ(row["DATE_TIME_LOCK"].toDate(), DateTime::fromDateTime(2021, 4, 5, 10, 15, 20));
    }
    f.ui.verify();
}

// The same forming in a database that holds a year of the hospital's other
// registries, each case with the rows that hang off it: the statements read
// the run's registries through their keys and no registry table whole, and
// no look-up turns into reading a table whole once the index statistics are
// recomputed; every file comes out as in an empty database.
TEST(RegistryOutput, FormsItsRegistriesAloneAmongAYearOfOthers)
{
    // Lives outside the loop because the second pass compares its plans with those of the first;
    // on the first pass it is empty.
    std::vector<test::PreparedPlan> plansOfANewDatabase;
    // The first pass has the statistics of a new database, the second recomputed ones. The
    // optimizer chooses by these figures, so a plan that is good in one pass can turn into a full
    // read in the other.
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        OutputFixture f;
        receiveWithDetail(f);
        // The foreign rows are what gives a whole-table read away: they belong to registries
        // outside the run, so a correct statement never needs them.
        test::addOtherRegistries(*f.tr, test::yearBeforeMarch2021(static_cast<int>(test::packageLpuId)));
        f.tr->commit();
        if (statistics)
            test::recomputeIndexStatistics(*f.tr);
        // A connection of its own: the plans it keeps are the forming's.
        f.tr.reset();
        // The transaction is ended first, as it belongs to this connection. Reconnecting drops the
        // statements of the loading, so the plans examined below come from the forming alone.
        f.ibdb->disconnect();
        f.ibdb->connect();
        f.tr = std::make_unique<db::Transaction>(*f.ibdb);
        const auto packages = f.formAll();
        f.tr->commit();

        // Each offending statement is reported as a failure of its own, so one run names them
        // together instead of stopping at the first.
        for (const auto& statement : test::wholeTableReads(*f.ibdb, test::kRegistryTables))
            ADD_FAILURE() << statement;
        const auto plans = test::preparedPlans(*f.ibdb);
        // Compared before the list is replaced below; the other way round the plans would be
        // compared with themselves.
        for (const auto& statement : test::turnedToFullScans(plansOfANewDatabase, plans))
            ADD_FAILURE() << statement;
        plansOfANewDatabase = plans;
        ASSERT_EQ(packages.size(), 3u);
        for (const auto& package : packages) {
            ASSERT_TRUE(package);
            const fs::path unpacked = f.dir.path() / "unpacked" / package->filename();
            for (const auto& file : OutputFixture::unzip(*package, unpacked))
                if (fs::exists(expectedFolder / file)) {
                    EXPECT_EQ(test::readFile(unpacked / file), test::readFile(expectedFolder / file)) << file;
                }
        }
    }
}

namespace {

// The text of an XML file of a package, as UTF-8.
std::string packedText(const fs::path& package, const std::string& file, const fs::path& into)
{
    // The XML is written in code page 1251, whereas the literals in the tests are UTF-8, so it is
    // converted before the tests search it.
    OutputFixture::unzip(package, into);
    return text::fromCp1251(test::readFile(into / file));
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". For the tags searched here, which begin with an angle bracket, this makes no
// difference.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The folder is the insurer's policy code and the name is that of its plain case file, even when
// that file is not in the package.
const fs::path firstPackage = fs::path("2778") / "HM370001S45001_21031.zip";

} // namespace

TEST(RegistryOutput, EdgeCases)
{
    // One change to the usual data and the check of what the forming then does; before may be null
    // when the usual data will do.
    struct Case {
        const char* what;
        std::function<void(OutputFixture&)> before; // on the package, or with it loaded (afterLoad)
        std::function<void(OutputFixture&)> check;
        // False for changes to f.package, which have an effect only before it is received; true
        // for SQL, which needs the rows loaded, and for the request.
        bool afterLoad = true;
    };
    const std::vector<Case> cases = {
        {"no case of the insurer: its folder stays empty, nothing is marked",
         [](OutputFixture& f) { f.run("delete from stacion where polis = '2778'"); },
         [](OutputFixture& f) {
             // Both of the insurer's cases are gone, the plain and the oncology one, so there is
             // nothing to form and the returned path is empty.
             auto out = f.output();
             EXPECT_FALSE(exchange::splitDbfByInsurer(out, "2778"));
             EXPECT_TRUE(f.filesIn(f.temp / "2778").empty());
             f.tr->commit();
             for (const auto& row : marks(f))
                 EXPECT_TRUE(row["UPLOADED"].isNull());
         }},
        {"only oncology cases: one pair under the oncology names, the package under the case file's",
         [](OutputFixture& f) { f.run("delete from stacion where family = 'ИВАНОВ'"); },
         [](OutputFixture& f) {
             // With ИВАНОВ deleted the insurer has КУЗНЕЦОВ left, an oncology case. The plain pair
             // is then missing from the archive, but the archive's name does not change.
             auto out = f.output();
             EXPECT_EQ(exchange::splitDbfByInsurer(out, "2778"), f.temp / firstPackage);
             EXPECT_EQ(OutputFixture::unzip(f.temp / firstPackage, f.dir.path() / "x"),
                       (std::vector<std::string>{"LCM370001S45001_21031.xml", "CM370001S45001_21031.xml",
                                                 "EMP_LIST_370001.XML", "holding.xml"}));
         }},
        {"both pairs count their records apart",
         [](OutputFixture& f) {
             f.package.recipients[0].main.cases.push_back(test::packageCase("P4", "ОРЛОВ"));
         },
         [](OutputFixture& f) {
             // ОРЛОВ joins ИВАНОВ in the plain file, and КУЗНЕЦОВ stays alone in the oncology
             // file. Hence numbers 1 and 2 with a total of 2 in the one, and a count starting
             // again at 1 with a total of 1 in the other.
             auto out = f.output();
             exchange::splitDbfByInsurer(out, "2778");
             const auto main = packedText(f.temp / firstPackage, "HM370001S45001_21031.xml", f.dir.path() / "x");
             const auto onco = packedText(f.temp / firstPackage, "CM370001S45001_21031.xml", f.dir.path() / "x");
             EXPECT_EQ(countOf(main, "<N_ZAP>"), 2u);
             EXPECT_NE(main.find("<N_ZAP>2</N_ZAP>"), std::string::npos);
             EXPECT_NE(main.find("<SD_Z>2</SD_Z>"), std::string::npos);
             EXPECT_NE(onco.find("<N_ZAP>1</N_ZAP>"), std::string::npos);
             EXPECT_NE(onco.find("<SD_Z>1</SD_Z>"), std::string::npos);
             EXPECT_EQ(countOf(onco, "<N_ZAP>"), 1u);
         },
         false},
        {"a case named by another: left out when the named case's registry is of the same kind, written "
         "when it differs (also where the sums of the kinds are equal); neither is counted",
         [](OutputFixture& f) { f.package.recipients[0].main.cases.push_back(test::packageCase("P4", "ОРЛОВ")); },
         [](OutputFixture& f) {
             // Registry 900 differs from the local one (0, 1, 1) in half and hospital type, with the same sum.
             f.run("insert into reports (repn, lpu, inogor, oplat, tip_stac) values (900, 7, '1', 1, 0)");
             // The case that ИВАНОВ will name: it belongs to registry 900, whose three fields are
             // 1, 1, 0 against 0, 1, 1 of the local one. Both add up to 2, so the fields have to
             // be compared one by one.
             f.run("insert into stacion (id_ill, repn) values (9000, 900)");
             // ИВАНОВ now names a case of another kind and is written, while ОРЛОВ names КУЗНЕЦОВ
             // in the same registry and is left out.
             f.run("update stacion set id_pr = 9000 where family = 'ИВАНОВ'");
             f.run("update stacion set id_pr = (select id_ill from stacion where family = 'КУЗНЕЦОВ') "
                   "where family = 'ОРЛОВ'");
             auto out = f.output();
             exchange::splitDbfByInsurer(out, "2778");
             const auto main = packedText(f.temp / firstPackage, "HM370001S45001_21031.xml", f.dir.path() / "x");
             EXPECT_NE(main.find("Н-P1"), std::string::npos);
             EXPECT_EQ(main.find("Н-P4"), std::string::npos);
             // Each of the fixture's cases comes to 28601.25, so counting ИВАНОВ as well would
             // give 57202.50.
             EXPECT_NE(main.find("<SUMMAV>28601.25</SUMMAV>"), std::string::npos); // the oncology case's alone
             EXPECT_NE(main.find("<KOL_KD TS=\"1\">9</KOL_KD>"), std::string::npos);
         },
         false},
        {"the third policy code: its folder, no recipient, nothing written",
         nullptr,
         [](OutputFixture& f) {
             // The condition is added to a query as it stands, hence the leading "and" and the
             // alias s for the case table.
             auto out = f.output();
             EXPECT_FALSE(exchange::buildInsurerRegistry(out, " and (s.polis='2989')", PopulationHalf::Local));
             // The folder is made before the recipient is looked up, so it exists even though no
             // package follows.
             EXPECT_TRUE(fs::is_directory(f.temp / "2989"));
             EXPECT_TRUE(f.filesIn(f.temp / "2989").empty());
         }},
        {"the fund's batch with the local half unticked forms only the out-of-territory group",
         [](OutputFixture& f) {
             f.exchange.batchRun = true;
             f.request.cbMest = false;
             f.request.cbInog = true;
         },
         [](OutputFixture& f) {
             // A half that is not ticked still has its places in the result, as empty paths, so
             // the positions keep their meaning: 0 and 1 are the insurers, 2 the out-of-territory
             // group.
             const auto packages = f.formAll();
             EXPECT_FALSE(packages[0]);
             EXPECT_FALSE(packages[1]);
             EXPECT_TRUE(packages[2]);
             EXPECT_TRUE(f.filesIn(f.temp / "2778").empty());
         }},
        {"the fund's batch with the out-of-territory half unticked forms only the insurers' packages",
         [](OutputFixture& f) {
             f.exchange.batchRun = true;
             f.request.cbMest = true;
             f.request.cbInog = false;
         },
         [](OutputFixture& f) {
             // The mirror of the case above: positions 0 and 1 are filled and 2 is empty.
             const auto packages = f.formAll();
             EXPECT_TRUE(packages[0]);
             EXPECT_TRUE(packages[1]);
             EXPECT_FALSE(packages[2]);
             EXPECT_TRUE(f.filesIn(f.temp / "Иногородние").empty());
         }},
        {"the out-of-territory group at a hospital: the fund pays, no sums accepted, no sanctions",
         [](OutputFixture& f) { f.run("update stacion set sum_mek = 100"); },
         [](OutputFixture& f) {
             // Each stay was given a MEK sum of 100 beforehand, so the missing elements below
             // result from the hospital's role and not from a lack of data.
             auto out = f.output();
             const auto package = exchange::buildInsurerRegistry(out, " and (s.pol_obl<>1137)", PopulationHalf::Inog);
             ASSERT_TRUE(package);
             const auto text = packedText(*package, "HM370001T45_21031.xml", f.dir.path() / "x");
             EXPECT_NE(text.find("<PLAT>45</PLAT>"), std::string::npos);
             EXPECT_NE(text.find("Н-P9"), std::string::npos);
             // The names are searched without brackets, so SANK also rules out SANK_IT and SUMP
             // rules out the tag with any attribute.
             for (const char* absent : {"SUMMAP", "SANK_MEK", "OPLATA", "SUMP", "SANK"})
                 EXPECT_EQ(text.find(absent), std::string::npos) << absent;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputFixture f;
        // A change to the package is made here, ahead of receive; the branch below makes the
        // others once the rows exist.
        if (c.before && !c.afterLoad)
            c.before(f);
        f.receive();
        if (c.before && c.afterLoad)
            c.before(f);
        c.check(f);
        f.ui.verify();
    }
}

// A recipient whose output fails leaves no file, no package and no mark.
TEST(RegistryOutput, Failures)
{
    struct Case {
        const char* what;
        std::function<void(OutputFixture&)> before;
        const char* message; // a part of the one message shown; none: the output throws
    };
    const std::vector<Case> cases = {
        {"a case not among the received ones",
         [](OutputFixture& f) {
             // The case stays in the database but is missing from the list held since reception,
             // so the output meets a row for which it has no entry.
             auto& patients = f.exchange.patients;
             std::erase_if(patients, [](const common::oPacient& p) { return p.idPac == "P3"; });
         },
         "Запись не найдена в архиве: "},
        {"a totals query that fails",
         [](OutputFixture& f) {
             // Ends the open work, so that the changes to the schema start in a transaction of
             // their own.
             f.tr->commit();
             // The checking procedure, the DBF conversion and the triggers
             // that keep it read the column too.
             f.run("drop procedure sp_proverki");
             f.run("drop procedure sp_conv_dbftoxml");
             for (const char* trigger : {"mtl_onco_status_biu", "oncology_ai", "oncology_ad"})
                 f.run(std::string("drop trigger ") + trigger);
             f.tr->commit();
             // Firebird refuses to drop a column that procedures or triggers still use, so these
             // had to be dropped and committed first. From here on a query that reads
             // mtl_onco_status fails.
             f.run("alter table mtl drop mtl_onco_status");
             f.tr->commit();
         },
         "Итоги выгрузки реестра: "}, // the step and the engine's words, no statement
        {"a package that cannot be written",
         [](OutputFixture& f) {
             // A folder takes the place of the archive. It is not empty, so it cannot simply be
             // removed to make room either.
             fs::create_directories(f.temp / firstPackage);
             test::writeFile(f.temp / firstPackage / "taken", "a folder in the way");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputFixture f;
        f.receive();
        c.before(f);
        auto out = f.output();
        std::optional<fs::path> package;
        // Two ways to fail: a message and an empty result where the data or a query is at fault,
        // and a ZipError passed on to the caller where the archive cannot be written.
        if (c.message) {
            f.ui.expectMessage(c.message);
            package = exchange::splitDbfByInsurer(out, "2778");
        } else {
            EXPECT_THROW(exchange::splitDbfByInsurer(out, "2778"), zip::ZipError);
        }
        // Committed in spite of the failure: if a mark had been set before the error, it would now
        // be stored and the check below would find it.
        f.tr->commit();
        EXPECT_FALSE(package);
        if (!c.message) {
            // The obstructing folder is the sole entry and still holds its file, so neither XML
            // files nor a half-written archive remain beside it.
            EXPECT_EQ(f.filesIn(f.temp / "2778"), std::vector<std::string>{firstPackage.filename().string()});
            EXPECT_EQ(f.filesIn(f.temp / firstPackage), std::vector<std::string>{"taken"});
        } else {
            EXPECT_TRUE(f.filesIn(f.temp / "2778").empty());
        }
        for (const auto& row : marks(f))
            EXPECT_TRUE(row["UPLOADED"].isNull());
        f.ui.verify();
    }
}

// Without its acts database the fund still sends the MEK sum of each case
// that has one: the payment refused, SANK_IT, and no SANK, which only that
// database holds. No box comes per case: the output notes the cases, in the
// order written over all recipients, for the run to say once.
TEST(RegistryOutput, WithoutTheActsDatabaseTheFundStillSendsTheMekSums)
{
    OutputFixture f;
    f.receive();
    // The package is received in the usual role and the forming alone runs as the fund.
    f.request.role = common::Role::Fund;
    // One case of each insurer gets a sum, and the out-of-territory case gets none, so it serves
    // as the paid one for comparison.
    f.run("update stacion set sum_mek = 100 where family = 'ИВАНОВ'");
    f.run("update stacion set sum_mek = 200.5 where family = 'ПЕТРОВА'");
    auto out = f.output();
    // No acts connection was given to the fixture. The rest of the test means nothing if this does
    // not hold, so it stops here.
    ASSERT_FALSE(out.actsDbOn);
    // The same out serves the three calls, because the list of cases without acts grows over all
    // recipients.
    const auto first = exchange::splitDbfByInsurer(out, "2778");
    const auto second = exchange::splitDbfByInsurer(out, "2779");
    const auto inog = exchange::buildInsurerRegistry(out, " and (s.pol_obl<>1137)", PopulationHalf::Inog);
    f.tr->commit();
    ASSERT_TRUE(first && second && inog);

    std::vector<std::int64_t> refused;
    // The families are named in the order in which their packages were formed, the first insurer
    // before the second, which is also the order expected in the list.
    for (const char* family : {"ИВАНОВ", "ПЕТРОВА"})
        refused.push_back(f.seen(ofCase(family, "s.id_ill")).at(0).at(0).toInt());
    // Case keys in the order written; the paid out-of-territory case must not be among them.
    EXPECT_EQ(out.sanctionsWithoutActs, refused);
    // The sum paid is the case's 28601.25 less the MEK sum: 28601.25 - 100 = 28501.25 and 28601.25
    // - 200.5 = 28400.75. Without a MEK sum the full amount is paid and OPLATA is 1 instead of 2.
    const struct {
        fs::path package;
        std::string file;
        std::vector<std::string> parts;
    } sent[] = {
        {*first, "HM370001S45001_21031.xml",
         {"<SANK_MEK>100</SANK_MEK>", "<OPLATA>2</OPLATA>", "<SUMP>28501.25</SUMP>", "<SANK_IT>100</SANK_IT>"}},
        {*second, "HM370001S45002_21031.xml",
         {"<SANK_MEK>200.5</SANK_MEK>", "<OPLATA>2</OPLATA>", "<SUMP>28400.75</SUMP>", "<SANK_IT>200.5</SANK_IT>"}},
        {*inog, "HM370001T45_21031.xml", {"<OPLATA>1</OPLATA>", "<SUMP>28601.25</SUMP>"}},
    };
    for (const auto& s : sent) {
        SCOPED_TRACE(s.file);
        const auto text = packedText(s.package, s.file, f.dir.path() / s.file);
        for (const auto& part : s.parts)
            EXPECT_NE(text.find(part), std::string::npos) << part;
        // The closing bracket matters: without it the search would also hit SANK_IT and SANK_MEK,
        // which two of the files do contain.
        EXPECT_EQ(text.find("<SANK>"), std::string::npos);
        // Four parts mark a refused case and two a paid one, so another part added to a list above
        // needs this condition changed.
        EXPECT_EQ(countOf(text, "<SANK_IT>"), s.parts.size() == 4 ? 1u : 0u);
    }
    f.ui.verify();
}

// The fund's forming gathers more registries than the eight the query once
// had room for: all of them are read and marked.
TEST(RegistryOutput, EveryRegistryOfTheRunIsReadAndMarked)
{
    OutputFixture f;
    f.receive();
    // Ten registries without cases. With the fixture's own they make eleven local ones, beyond the
    // earlier room for eight.
    for (int repn = 101; repn <= 110; ++repn) {
        f.run("insert into reports (repn, lpu, inogor, oplat, tip_stac) values (" + std::to_string(repn) +
              ", 7, '0', 1, 1)");
        f.exchange.repnsLocal.push_back(common::rRepn{repn, common::StacType::RoundTheClock, {}, {}, {}});
    }
    // The local registry after the others: its cases come from a parameter past the eighth.
    std::rotate(f.exchange.repnsLocal.begin(), f.exchange.repnsLocal.begin() + 1, f.exchange.repnsLocal.end());
    // The output is taken after the list of registries is complete and in its final order.
    auto out = f.output();
    const auto package = exchange::splitDbfByInsurer(out, "2778");
    f.tr->commit();
    ASSERT_TRUE(package);
    const auto text = packedText(*package, "HM370001S45001_21031.xml", f.dir.path() / "x");
    // The case belongs to the registry moved to the end, so finding it proves that the last place
    // in the list was read.
    EXPECT_NE(text.find("Н-P1"), std::string::npos);
    const auto rows = marks(f);
    // The ten added here and the two of the fixture. Forming one insurer's package is enough to
    // mark them, including those that gave it no case.
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& row : rows)
        EXPECT_EQ(row["UPLOADED"].toInt(), 1) << row["REPN"].toInt();
    f.ui.verify();
}

// At the fund's forming the sanctions of a case come from the acts database:
// those of its registry and report date, of the MEK kind, in their order.
TEST(RegistryOutput, TheFundWritesTheSanctionsOfTheActsDatabase)
{
    // The acts database is a PostgreSQL one, so the requirement is checked before ActsDb is built.
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    OutputFixture f;
    f.receive();
    // A plain pointer that does not own the connection: acts is declared before f and is therefore
    // destroyed after it.
    f.acts = acts.connection.get();
    f.request.role = common::Role::Fund;
    // Equal to the two sanctions entered below, 100 + 50.
    f.run("update stacion set sum_mek = 150 where family = 'ИВАНОВ'");
    // The sanctions are found by case, registry and report date, so the keys are taken from the
    // loaded rows and not assumed.
    const auto cases = f.rows("select s.id_ill, s.repn, r.date_end from stacion s join reports r on r.repn = s.repn "
                              "where s.family = 'ИВАНОВ'");
    ASSERT_EQ(cases.size(), 1u);
    const auto idIll = static_cast<std::int32_t>(cases[0]["ID_ILL"].toInt());
    const auto repn = static_cast<std::int32_t>(cases[0]["REPN"].toInt());
    const DateTime reportDate = cases[0]["DATE_END"].toDate();
    {
        // The block ends this transaction before the forming starts, which then finds the
        // sanctions committed.
        db::Transaction tr(*acts.connection);
        db::Statement(tr, "insert into Acts (ActNumber, DateStarts) values ('А-17', '2021-04-02')", "t").execute();
        // Reads back the key of the act inserted just before, in the same transaction.
        const auto act = static_cast<int>(db::Statement(tr, "select max(Id) from Acts", "t").scalar().toInt());
        // One row is reused for the four calls below, so whatever a call does not set keeps its
        // value from the one before.
        checks::SankRow row;
        row.uslOk = 1;
        row.idReport = repn;
        row.dateReport = reportDate;
        row.idCase = idIll;
        row.mcod = test::packageMcod;
        row.smo = 45001;
        row.idAkt = act;
        // The second sanction has an empty comment, and the different reasons 53 and 54 make the
        // order visible in the output.
        for (const auto& [sum, osn, com] : {std::tuple{100, 53, "Первая"}, std::tuple{50, 54, ""}}) {
            row.sSum = Money::fromRubles(sum);
            row.sOsn = osn;
            row.sCom = com;
            checks::setSank(tr, row);
        }
        row.sTip = 2; // not of the MEK kind
        checks::setSank(tr, row);
        // Put back, so that the last row differs from the first ones in its report date alone and
        // not in its kind too.
        row.sTip = 1;
        row.dateReport = DateTime::fromDate(2021, 2, 28); // another report date
        checks::setSank(tr, row);
        tr.commit();
    }
    // Taken after the connection and the role are set and the sanctions are committed.
    auto out = f.output();
    const auto package = exchange::splitDbfByInsurer(out, "2778");
    ASSERT_TRUE(package);
    const auto text = packedText(*package, "HM370001S45001_21031.xml", f.dir.path() / "x");
    const auto from = text.find("<OPLATA>");
    ASSERT_NE(from, std::string::npos);
    // Cuts out the part between the payment mark and the first stay, so that the sums are looked
    // for in the case itself and not in the file's header.
    const std::string sanctions = text.substr(from, text.find("<SL>") - from);
    // Four rows were stored, and the ones of another kind and another report date must be left
    // out.
    EXPECT_EQ(countOf(sanctions, "<SANK>"), 2u);
    for (const char* part : {"<OPLATA>2</OPLATA>", "<SANK_IT>150</SANK_IT>", "<S_SUM>100</S_SUM>", "<S_OSN>53</S_OSN>",
                             "<S_COM>Первая</S_COM>", "<S_SUM>50</S_SUM>", "<S_OSN>54</S_OSN>",
                             "<DATE_ACT>2021-04-02</DATE_ACT>", "<NUM_ACT>А-17</NUM_ACT>", "<S_IST>1</S_IST>"})
        EXPECT_NE(sanctions.find(part), std::string::npos) << part;
    // The sanctions have to stand in the order in which they were entered.
    EXPECT_LT(sanctions.find("<S_OSN>53</S_OSN>"), sanctions.find("<S_OSN>54</S_OSN>"));
    // The oncology case has none: paid.
    const auto onco = packedText(*package, "CM370001S45001_21031.xml", f.dir.path() / "x");
    // Same insurer and same package, but the case has no MEK sum: OPLATA 1 shows that the first
    // case's sanctions did not carry over.
    EXPECT_NE(onco.find("<OPLATA>1</OPLATA>"), std::string::npos);
    f.ui.verify();
}

namespace {

// The councils, referrals and oncology data of the cases, by family, as text.
const char* const kOncologyRows[] = {
    "select s.family, c.nom_mtl, c.pr_cons, c.dt_cons from consilium c join stacion s on s.id_ill = c.id_ill "
    "order by s.family, c.pr_cons",
    "select s.family, d.nom_mtl, d.napr_mo, d.dir_type, d.method, d.uslug_to, d.date_dir from onco_direction d "
    "join stacion s on s.id_ill = d.id_ill order by s.family, d.date_dir",
    "select s.family, o.nom_mtl, o.id_cause, o.id_stage, o.id_tumor, o.dist_metas, o.dose, o.height, o.bsa "
    "from oncology o join stacion s on s.id_ill = o.id_ill order by s.family",
    "select s.family, d.diag_date, d.diag_type, d.id_g_s, d.id_g_t, d.id_mark, d.id_m_r, d.rec_rslt "
    "from onco_diagnostic d join oncology o on o.id_onco = d.id_onco join stacion s on s.id_ill = o.id_ill "
    "order by s.family, d.diag_type",
    "select s.family, d.id_dec, d.date_dec from onco_decline d join oncology o on o.id_onco = d.id_onco "
    "join stacion s on s.id_ill = o.id_ill order by s.family",
    "select s.family, u.id_u_type, u.id_t_line, u.id_t_cycle, m.code_drug, m.code_schem, m.date_inj "
    "from onco_uslug u join oncology o on o.id_onco = u.id_onco join stacion s on s.id_ill = o.id_ill "
    "left join onco_medicals m on m.id_onc_usl = u.id_onc_usl order by s.family, u.id_u_type, m.date_inj",
    "select emp_id, surname, patr_name, birth_dt from vrachi order by emp_id",
    "select id, name_rus, name_latin from spr_lekar_trn order by id",
};

// Turns rows into lines that can be compared across two databases. Null is written out as a word,
// so that it differs from an empty string, and the bar after each value keeps "1", "23" apart from
// "12", "3".
std::vector<std::string> asText(const std::vector<db::Row>& rows)
{
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (row.at(i).isNull() ? std::string("<null>") : row.at(i).toText()) + "|";
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The first insurer's package, received at the insurer's installation into a
// database of its own, gives back the cases written, with their councils,
// referrals and oncology data, and the sender's reference files.
TEST(RegistryOutput, AnInsurerLoadsAPackageBack)
{
    OutputFixture f;
    f.receive();
    // One council with a date and, for the oncology case below, one without, as the date may be
    // missing and must come back null.
    f.run("insert into consilium (id_cons, id_ill, nom_mtl, pr_cons, dt_cons) " +
          ofCase("ИВАНОВ", "1, s.id_ill, m.nom_mtl, 1, '04.03.2021'"));
    f.run("insert into consilium (id_cons, id_ill, nom_mtl, pr_cons) " +
          ofCase("КУЗНЕЦОВ", "2, s.id_ill, m.nom_mtl, 3"));
    f.run("insert into onco_direction (id_ill, nom_mtl, napr_mo, dir_type, method, uslug_to, date_dir) " +
          ofCase("КУЗНЕЦОВ", "s.id_ill, m.nom_mtl, 370002, 3, 1, 'A06.09.005', '10.03.2021'"));
    // Fills the optional measures too, among them the fractions 2.5 and 1.83, which have to
    // survive the way through text.
    f.run("insert into oncology (id_onco, id_ill, nom_mtl, repn, id_cause, id_stage, id_tumor, dist_metas, dose, "
          "height, bsa) " + ofCase("КУЗНЕЦОВ", "1, s.id_ill, m.nom_mtl, s.repn, 1, 12, 3, 1, 2.5, 172, 1.83"));
    // The two diagnostics use different columns: type 1 has id_g_s and id_g_t, type 2 has id_mark
    // and id_m_r. The unused pair must come back null.
    f.run("insert into onco_diagnostic (id, id_onco, diag_date, diag_type, id_g_s, id_g_t, rec_rslt) "
          "values (1, 1, '05.03.2021', 1, 3, 4, 1)");
    f.run("insert into onco_diagnostic (id, id_onco, diag_date, diag_type, id_mark, id_m_r) "
          "values (2, 1, '05.03.2021', 2, 5, 6)");
    f.run("insert into onco_decline (id, id_onco, id_dec, date_dec) values (1, 1, 2, '06.03.2021')");
    // Service 1 has no drugs and service 2 has one drug on two dates, entered with the later one
    // first. The left join in the comparing query keeps service 1 in view.
    f.run("insert into onco_uslug (id_onc_usl, id_onco, id_u_type, id_surgery) values (1, 1, 1, 2)");
    f.run("insert into onco_uslug (id_onc_usl, id_onco, id_u_type, id_t_line, id_t_cycle) values (2, 1, 2, 1, 3)");
    f.run("insert into onco_medicals (id_onc_usl, code_drug, code_schem, date_inj) values (2, 'RN1', 'sh1', '07.03.2021')");
    f.run("insert into onco_medicals (id_onc_usl, code_drug, code_schem, date_inj) values (2, 'RN1', 'sh1', '06.03.2021')");
    // The sender's reference tables are filled by hand with the values of the two files written
    // below. The last two comparing queries read these rows on the sender's side and the loaded
    // files on the insurer's, so both places have to change together.
    f.run("insert into vrachi (emp_id, surname, patr_name, birth_dt) values ('E1', 'Сидоров', null, '06.05.1970')");
    f.run("insert into spr_lekar_trn (id, name_rus) values (6, 'Аспирин')");
    f.tr->commit();
    // Put beside the package's future place before the forming, which packs the reference files it
    // finds there. The doctor has no patronymic and the drug no latin name, matching the nulls
    // stored above.
    test::writeFile(f.temp / ("EMP_LIST_" + std::to_string(test::packageMcod) + ".XML"),
                    "<EMP_LIST><EMPLOYEE><EMP_ID>E1</EMP_ID><SURNAME>Сидоров</SURNAME>"
                    "<BIRTH_DT>1970-05-06</BIRTH_DT></EMPLOYEE></EMP_LIST>");
    test::writeFile(f.temp / "holding.xml", "<HOLDINGS><HOLDING><ID>6</ID><NAME>Аспирин</NAME></HOLDING></HOLDINGS>");
    auto out = f.output();
    const auto package = exchange::splitDbfByInsurer(out, "2778");
    f.tr->commit();
    ASSERT_TRUE(package);

    // From here on there are two databases: f is the sender's and insurer the receiver's, with
    // tables of its own.
    test::ImportFixture insurer;
    insurer.request.role = common::Role::FirstInsurer;
    const fs::path work = insurer.dir.path() / "work";
    // The archive's name without its extension is also the name of the unpacked folder and of the
    // file set below; the load finds the files through it.
    const std::string name = package->stem().string();
    OutputFixture::unzip(*package, work / "temp" / name);
    auto& exchange = insurer.exchange;
    exchange.workDir = work.string() + "/";
    exchange.xmlExchange = true;
    // Sender, recipient and file set are entered by hand, since the archive is unpacked here
    // without going through reception.
    common::rSender sender;
    sender.partyCode = "M370001";
    sender.partyKind = common::PartyKind::Hospital;
    sender.partyNo = test::packageMcod;
    sender.lpuId = test::packageLpuId;
    common::rAdresat recipient;
    recipient.partyCode = "S45001";
    recipient.partyKind = common::PartyKind::Insurer;
    recipient.partyNo = 1;
    // The four file names are given without extension, persons before cases and the plain pair
    // before the oncology pair. They have to agree with what the forming wrote into the archive.
    recipient.fileSets.push_back({name, "7", 12, DateTime::fromDate(2021, 4, 2), "LM370001S45001_21031",
                                  "HM370001S45001_21031", "LCM370001S45001_21031", "CM370001S45001_21031"});
    sender.recipients.push_back(recipient);
    exchange.senders.push_back(sender);
    exchange.repnsLocal.push_back(common::rRepn{0, common::StacType::RoundTheClock, {}, {}, {}});
    insurer.load(PopulationHalf::Local);

    const auto cases = insurer.seen("select s.family, s.nomib, s.onco_sluch, s.polis, "
                                    "(select count(*) from mtl m where m.id_ill = s.id_ill) stays "
                                    "from stacion s order by s.family");
    // The package carries the first insurer's cases, so ПЕТРОВА of the second insurer and the
    // out-of-territory case must not appear.
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0]["FAMILY"].toText(), "ИВАНОВ");
    EXPECT_EQ(cases[0]["NOMIB"].toText(), "Н-P1");
    // A plain case has null here and not 0; the flag tells which pair of files a case came from.
    EXPECT_TRUE(cases[0]["ONCO_SLUCH"].isNull());
    EXPECT_EQ(cases[1]["FAMILY"].toText(), "КУЗНЕЦОВ");
    EXPECT_EQ(cases[1]["ONCO_SLUCH"].toInt(), 1);
    for (const auto& c : cases) {
        EXPECT_EQ(c["POLIS"].toText(), "2778");
        EXPECT_EQ(c["STAYS"].toInt(), 1);
    }
    EXPECT_EQ(insurer.seen("select m.stac_diag from mtl m order by m.stac_diag")[1].at(0).toText(), "I20.0");
    std::vector<std::string> diagnoses;
    for (const auto& row : insurer.seen("select status, diag from diags order by status, diag"))
        diagnoses.push_back(row["STATUS"].toText() + " " + row["DIAG"].toText());
    EXPECT_EQ(diagnoses, (std::vector<std::string>{"22 J18.0", "23 E11.9"})); // a case's own are not read
    // Operations and services both come back as operations.
    std::vector<std::string> services;
    // Each line reads code, number and cost, so "B01.015.001 2 500" is two of that service with a
    // cost of 500.
    for (const auto& row : insurer.seen("select uslug, multi, cost from operat order by uslug"))
        services.push_back(row["USLUG"].toText() + " " + row["MULTI"].toText() + " " + row["COST"].toText());
    EXPECT_EQ(services, (std::vector<std::string>{"A16.12.004 1 500", "B01.015.001 2 500"}));
    EXPECT_EQ(insurer.count("lekar"), 1);
    // The queries name cases by family and select no generated keys, since id_ill and id_onco need
    // not agree between the two databases.
    for (const char* sql : kOncologyRows) {
        SCOPED_TRACE(sql);
        const auto sent = asText(f.seen(sql));
        // Two empty results would be equal as well, so the sender's side must have rows before the
        // comparison counts.
        EXPECT_FALSE(sent.empty());
        // Both sides are sorted by the query itself, so the lines can be compared one to one.
        EXPECT_EQ(asText(insurer.seen(sql)), sent);
    }
    insurer.ui.verify();
}
