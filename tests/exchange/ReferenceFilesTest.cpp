/*
 * Checks how the doctors, departments and drugs that travel beside a registry in a package reach
 * the database, and what becomes of the files themselves. Tests that go through the fixture's load
 * put the files into an unpacked package, load the local half and compare the tables, the message
 * box and the two folders. Two tests call loadReferenceFiles directly, as they need a hold on the
 * transaction or the user interface, and one feeds bytes to the parsers. A file has to be written
 * after unpack and before the load, which looks for it in the package's own folder.
 */
#include "ImportFixture.h"
#include "ReferenceXml.h"
#include "StopAt.h"
#include "exchange/ReferenceFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace quorin;
using exchange::PopulationHalf;
using test::department;
using test::doctor;
using test::holding;
using test::ImportFixture;
using test::referenceDocument;

namespace fs = std::filesystem;

namespace {

// The number in the name is the package's own; the literal EMP_LIST_370001.XML further down
// matches this constant only while packageMcod is 370001.
const std::string kEmpList = "EMP_LIST_" + std::to_string(test::packageMcod) + ".XML";
const std::string kDepList = "DEP_LIST_" + std::to_string(test::packageMcod) + ".XML";

// The reference files of a recipient's package, by file name.
using Files = std::map<std::string, std::string>;

// Two levels matter here: the kept copies lie directly in this folder, while each unpacked package
// has a subfolder named by its zipName.
fs::path workTemp(ImportFixture& f)
{
    return f.dir.path() / "work" / "temp";
}

// Unpacks a package of the first insurer (one plain case) with the files in
// its folder and loads the local half.
void loadWith(ImportFixture& f, const Files& files)
{
    // Cutting down to one recipient comes before unpack, since the package is built from these
    // fields; later changes to them would not reach the unpacked files.
    f.package.recipients.resize(1);
    f.package.recipients[0].main.cases = {test::packageCase("P0", "ПЕТРОВ")};
    f.unpack();
    // Written straight into the unpacked folder, so a case can use a file name or bytes that the
    // package builder would not produce.
    for (const auto& [name, bytes] : files)
        test::writeFile(workTemp(f) / f.package.recipients[0].zipName / name, bytes);
    f.load(PopulationHalf::Local);
}

// The stored statements are committed before the load and check runs after it, on the same
// fixture, so a case describes a state before, the files received and the state after.
struct EdgeCase {
    const char* name;
    std::vector<std::string> stored; // statements run before
    Files files;
    std::function<void(ImportFixture&)> check;
};

} // namespace

TEST(ReferenceFiles, DoctorsDepartmentsAndDrugs)
{
    // The stored rows decide which path a record takes: none means an insert, a differing one an
    // update, and an equal one is left as it is.
    const std::vector<EdgeCase> table = {
        {"a doctor stored alike without an end date is left alone",
         {"insert into vrachi (emp_id, spec_code, md_code, surname, name, patr_name, birth_dt, start_date, end_date, "
          "mcod, category_code) values ('E1', 76, '7', 'Сидоров', 'Иван', 'Петрович', '06.05.1970', '02.01.2000', "
          "'01.01.2020', '370001', 1)"},
         {{kEmpList, referenceDocument("EMP_LIST", doctor("E1"))}},
         [](ImportFixture& f) {
             // The stored row ends on 1 January 2020 and the file gives no end date. A missing end
             // date does not count as a difference, so the stored date has to survive.
             EXPECT_EQ(f.seen("select end_date from vrachi where emp_id = 'E1'")[0].at(0).toDate(),
                       DateTime::fromDate(2020, 1, 1));
         }},
        {"a doctor with an end date is updated",
         {"insert into vrachi (emp_id, spec_code, md_code, surname, name, patr_name, birth_dt, start_date, end_date, "
          "mcod, category_code) values ('E1', 76, '7', 'Сидоров', 'Иван', 'Петрович', '06.05.1970', '02.01.2000', "
          "'01.01.2020', '370001', 1)"},
         {{kEmpList, referenceDocument("EMP_LIST", doctor("E1", "2021-03-31"))}},
         [](ImportFixture& f) {
             // The same stored row as in the case before, but the file now carries an end date.
             // That alone is enough for an update, and the later date replaces the earlier.
             EXPECT_EQ(f.seen("select end_date from vrachi where emp_id = 'E1'")[0].at(0).toDate(),
                       DateTime::fromDate(2021, 3, 31));
         }},
        {"a doctor who differs is updated, new doctors inserted with or without a patronymic",
         {"insert into vrachi (emp_id, surname) values ('E1', 'Старый')"},
         {{kEmpList, referenceDocument("EMP_LIST", doctor("E1") + doctor("E2", {}, "Кузнецов", false) + doctor("E3"))}},
         [](ImportFixture& f) {
             // The order by emp_id fixes the indexes used below: 0 is the updated E1, 1 is E2
             // without a patronymic and 2 is E3.
             const auto rows = f.seen("select emp_id, surname, patr_name, spec_code, birth_dt, end_date, mcod "
                                      "from vrachi order by emp_id");
             ASSERT_EQ(rows.size(), 3u);
             // E1 was stored with a surname and nothing else, so the speciality and birth date
             // checked next show that the update fills the whole row and not just the surname.
             EXPECT_EQ(rows[0]["SURNAME"].toText(), "Сидоров");
             EXPECT_EQ(rows[0]["SPEC_CODE"].toInt(), 76);
             EXPECT_EQ(rows[0]["BIRTH_DT"].toDate(), DateTime::fromDate(1970, 5, 6));
             EXPECT_TRUE(rows[0]["END_DATE"].isNull());
             // An absent patronymic has to arrive as null, not as an empty string.
             EXPECT_TRUE(rows[1]["PATR_NAME"].isNull());
             EXPECT_EQ(rows[2]["PATR_NAME"].toText(), "Петрович");
             EXPECT_EQ(rows[2]["MCOD"].toText(), "370001");
         }},
        {"a department without a start date is rewritten, one with its dates keeps them",
         {"insert into departament (dep_code, name, from_dt, to_dt, mcod, type, address) values "
          "(10, 'Хирургия', null, '31.12.2030', 370001, 1, 'ул. Ленина, 1')",
          "insert into departament (dep_code, name, from_dt, to_dt, mcod, type, address) values "
          "(11, 'Хирургия', '01.06.2019', '31.12.2030', 370001, 1, 'ул. Ленина, 1')"},
         {{kDepList, referenceDocument("DEP_LIST", department("10", {}) + department("11", {}))}},
         [](ImportFixture& f) {
             // The two stored rows agree in what they hold except for the code and from_dt. Row 10
             // with a null start takes 1 January 2020 in the load, while row 11 keeps its own 1
             // June 2019.
             const auto rows = f.seen("select dep_code, from_dt from departament order by dep_code");
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0]["FROM_DT"].toDate(), DateTime::fromDate(2020, 1, 1));
             EXPECT_EQ(rows[1]["FROM_DT"].toDate(), DateTime::fromDate(2019, 6, 1));
         }},
        {"profiles brought in line with the file",
         {"insert into profile_list (profile, dep_code) values (1, 10)",
          "insert into profile_list (profile, dep_code) values (2, 10)",
          "insert into profile_list (profile, dep_code) values (3, 10)",
          "insert into profile_list (profile, dep_code) values (2, 20)",
          "insert into profile_list (profile, dep_code) values (5, 30)"},
         {{kDepList, referenceDocument("DEP_LIST", department("10", {1, 3}) + department("20", {2, 4}) +
                                                department("30", {}, "Терапия"))}},
         [](ImportFixture& f) {
             // Worked through: department 10 had 1, 2, 3 and the file lists 1, 3, so 2 is deleted;
             // 20 had 2 and the file lists 2, 4, so 4 is added; 30 had 5 and the file lists none,
             // so 5 stays. An empty list therefore means no statement about profiles, not a
             // request to delete them.
             const auto rows = f.seen("select dep_code, profile from profile_list order by dep_code, profile");
             std::vector<std::pair<std::int64_t, std::int64_t>> got;
             for (const auto& r : rows)
                 got.emplace_back(r.at(0).toInt(), r.at(1).toInt());
             const std::vector<std::pair<std::int64_t, std::int64_t>> want = {{10, 1}, {10, 3}, {20, 2}, {20, 4},
                                                                              {30, 5}};
             EXPECT_EQ(got, want);
             // Department 30 had a profile row but no row of its own, so it is inserted here even
             // though its profiles are left alone.
             EXPECT_EQ(f.seen("select name from departament where dep_code = 30")[0].at(0).toText(), "Терапия");
         }},
        {"drugs inserted without a latin name, updated in place",
         {"insert into spr_lekar_trn (id, name_rus, name_latin, inn_id) values (5, 'Старое', 'Vetus', 9)"},
         {{"holding.xml", referenceDocument("HOLDINGS", holding("5", "Новое", "Novum") + holding("6", "Аспирин"))}},
         [](ImportFixture& f) {
             // Drug 5 exists and is overwritten, drug 6 is new.
             const auto rows = f.seen("select id, name_rus, name_latin, inn_id from spr_lekar_trn order by id");
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0]["NAME_RUS"].toText(), "Новое");
             EXPECT_EQ(rows[0]["NAME_LATIN"].toText(), "Novum");
             // The stored inn_id was 9 and the file's record has none: unlike a doctor's missing
             // end date, a missing value here clears the column.
             EXPECT_TRUE(rows[0]["INN_ID"].isNull());
             EXPECT_EQ(rows[1]["NAME_RUS"].toText(), "Аспирин");
             EXPECT_TRUE(rows[1]["NAME_LATIN"].isNull());
         }},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps rows and kept copies of one case from deciding the
        // outcome of the next.
        ImportFixture f;
        for (const auto& sql : c.stored)
            f.run(sql);
        // Committed first, so that the load meets these rows as data of an earlier run.
        f.tr->commit();
        loadWith(f, c.files);
        f.ui.verify();
        c.check(f);
        // Each file is kept in the work folder and gone from the package.
        for (const auto& [name, bytes] : c.files) {
            // The drug file is kept under its upper-case name whatever the case of the name in the
            // package; the other names in the table are upper-case already.
            const std::string copy = name == "holding.xml" ? "HOLDING.XML" : name;
            EXPECT_EQ(test::readFile(workTemp(f) / copy), bytes) << name;
            EXPECT_FALSE(fs::exists(workTemp(f) / f.package.recipients[0].zipName / name)) << name;
        }
    }
}

// With two recipients the later package updates what the earlier inserted;
// the work folder keeps the first copy, and a copy there before stays.
TEST(ReferenceFiles, WorkFolderKeepsTheFirstCopy)
{
    ImportFixture f;
    f.package.recipients = {test::insurerRecipient(1), test::insurerRecipient(2)};
    f.package.recipients[0].main.cases = {test::packageCase("P1", "ПЕТРОВ")};
    f.package.recipients[1].main.cases = {test::packageCase("P2", "ИВАНОВ")};
    f.unpack();
    // Both packages describe the same doctor E1 with different surnames, so the table shows which
    // was loaded last and the kept file which was copied first.
    const std::string first = referenceDocument("EMP_LIST", doctor("E1"));
    const std::string second = referenceDocument("EMP_LIST", doctor("E1", {}, "Смирнов"));
    const std::string drugsBefore = referenceDocument("HOLDINGS", holding("1", "Прежний"));
    // The name differs from the package's HOLDING.XML in case alone, which checks that an existing
    // copy is recognised without regard to case.
    test::writeFile(workTemp(f) / "Holding.XML", drugsBefore);
    test::writeFile(workTemp(f) / f.package.recipients[0].zipName / kEmpList, first);
    // The second list comes under a lower-case name and still has to be found, loaded and removed.
    test::writeFile(workTemp(f) / f.package.recipients[1].zipName / "emp_list_370001.xml", second);
    test::writeFile(workTemp(f) / f.package.recipients[1].zipName / "HOLDING.XML",
                    referenceDocument("HOLDINGS", holding("2", "Новый")));
    f.load(PopulationHalf::Local);
    f.ui.verify();
    EXPECT_EQ(f.seen("select surname from vrachi where emp_id = 'E1'")[0].at(0).toText(), "Смирнов");
    // The earlier copy holds drug 1 and the package drug 2. A count of 2 would mean that the copy
    // lying in the work folder had been loaded as well.
    EXPECT_EQ(f.count("spr_lekar_trn"), 1);
    EXPECT_EQ(test::readFile(workTemp(f) / kEmpList), first);
    EXPECT_EQ(test::readFile(workTemp(f) / "Holding.XML"), drugsBefore);
    // A second file differing only in case would appear here if the search for an existing copy
    // compared names exactly.
    EXPECT_FALSE(fs::exists(workTemp(f) / "HOLDING.XML"));
    // Both spellings are looked for in both folders, so the check does not depend on which package
    // brought which.
    for (const auto& r : f.package.recipients)
        for (const char* name : {"EMP_LIST_370001.XML", "emp_list_370001.xml", "HOLDING.XML"})
            EXPECT_FALSE(fs::exists(workTemp(f) / r.zipName / name)) << name;
}

namespace {

// One file that fails part of the way, the text expected in the message box and where the file
// must end up.
struct FailureCase {
    const char* name;
    Files files;
    const char* box;
    // The kinds differ here: a missing EMP_ID leaves the file in the package, whereas a missing
    // drug ID still lets it be kept.
    bool kept; // copied to the work folder and deleted from the package
    std::function<void(ImportFixture&)> check;
};

} // namespace

TEST(ReferenceFiles, Failures)
{
    // Sixty Cyrillic letters, which are 120 bytes in UTF-8. The department case joins five of them
    // for 300 letters.
    std::string longName; // longer than the columns
    for (int i = 0; i < 60; ++i)
        longName += "Ж";
    // The expected texts carry the key and the zero-based position of the failing element:
    // "\n11\n1" is department 11 in second place, and a missing key leaves an empty line before
    // the 1. In the lists of three the failing element stands in the middle, so a count of 1 shows
    // both that the row before it stays and that the one after it is not loaded.
    const std::vector<FailureCase> table = {
        {"a doctor insert refused ends the doctors, the file is kept; the box shows no statement",
         {{kEmpList, referenceDocument("EMP_LIST", doctor("E1") + doctor("E2", {}, longName) + doctor("E3"))}},
         "Запись врача: ", true,
         [](ImportFixture& f) {
             EXPECT_EQ(f.count("vrachi"), 1);
             // The box is meant for a user, so the engine's refusal must not bring the text of the
             // SQL statement with it.
             EXPECT_EQ(f.ui.messages().at(0).request.text.find("insert into"), std::string::npos);
         }},
        {"a doctor without EMP_ID ends the doctors, the file stays in the package",
         {{kEmpList, referenceDocument("EMP_LIST", doctor("E1") + doctor("") + doctor("E3"))}}, "EMP_ID не заполнен\n\n1",
         false, [](ImportFixture& f) { EXPECT_EQ(f.count("vrachi"), 1); }},
        {"a broken department ends the departments, the file is kept",
         {{kDepList, referenceDocument("DEP_LIST", department("10", {1}) + department("11", {1}, longName + longName +
                                                                                   longName + longName + longName) +
                                                department("12", {1}))}},
         "\n11\n1", true, [](ImportFixture& f) { EXPECT_EQ(f.count("departament"), 1); }},
        {"a department whose number does not convert",
         {{kDepList, referenceDocument("DEP_LIST", department("10", {1}) + department("X", {1}))}}, "\nX\n1", true,
         [](ImportFixture& f) { EXPECT_EQ(f.count("departament"), 1); }},
        {"a drug without its ID ends the drugs, the file is kept",
         {{"HOLDING.XML", referenceDocument("HOLDINGS", holding("1", "А") + holding("", "Б") + holding("3", "В"))}},
         "ID не заполнен\n\n1", true, [](ImportFixture& f) { EXPECT_EQ(f.count("spr_lekar_trn"), 1); }},
        {"a file that does not parse loads nothing and stays in the package",
         {{kEmpList, "<EMP_LIST>\n<EMPLOYEE><EMP_ID>E1</EMP_ID>\n</EMP_LIST>"}}, kEmpList.c_str(), false,
         [](ImportFixture& f) { EXPECT_EQ(f.count("vrachi"), 0); }},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ImportFixture f;
        // The expectation has to be set before the load, during which the box comes up.
        f.ui.expectMessage(c.box);
        loadWith(f, c.files);
        f.ui.verify();
        c.check(f);
        for (const auto& [name, bytes] : c.files) {
            // The file must be in exactly one of the two places: in the work folder when kept, in
            // the package when not. Both being true or both false fails.
            EXPECT_EQ(fs::exists(workTemp(f) / name), c.kept) << name;
            EXPECT_EQ(fs::exists(workTemp(f) / f.package.recipients[0].zipName / name), !c.kept) << name;
        }
        // The registry itself is loaded whatever became of the reference files.
        EXPECT_EQ(f.count("stacion"), 1);
    }
}

// Another workstation receiving at the same time has committed some of the
// same rows since the run's own transaction began: they are found and
// brought in line with the file, never inserted a second time, and the rest
// of each list loads.
TEST(ReferenceFiles, RowsAnotherWorkstationCommittedMeanwhileAreFound)
{
    ImportFixture f;
    f.unpack();
    // This test does not go through the fixture's load, so it gives the sender the number that the
    // list files carry in their names.
    f.exchange.senders.at(0).partyNo = test::packageMcod;
    const fs::path folder = workTemp(f) / f.package.recipients[0].zipName;
    test::writeFile(folder / kDepList, referenceDocument("DEP_LIST", department("10", {1, 3}) + department("11", {2}) +
                                                                        department("12", {4})));
    test::writeFile(folder / "HOLDING.XML",
                    referenceDocument("HOLDINGS", holding("1", "Аспирин") + holding("2", "Но-шпа") + holding("3", "Анальгин")));
    // This read has to come before the other connection commits. Otherwise the run would see the
    // foreign rows by ordinary selects and the test would no longer cover rows hidden by its
    // snapshot.
    f.rows("select count(*) from departament"); // the run's snapshot begins

    // A separate connection to the same database file, since a second transaction has to commit
    // while the run's is still open.
    auto other = db::firebirdConnection({(f.dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
    other->connect();
    db::Transaction elsewhere(*other);
    // Each statement collides with one record of the files: department 11, its profile 2 and drug
    // 2. The department is stored without a start date, which later shows whether it was updated.
    for (const char* sql : {"insert into departament (dep_code, name, mcod, type) values (11, 'Хирургия', 370001, 1)",
                            "insert into profile_list (profile, dep_code) values (2, 11)",
                            "insert into spr_lekar_trn (id, name_rus) values (2, 'Но-шпа')"})
        db::Statement(elsewhere, sql, "another workstation").execute();
    elsewhere.commit();

    exchange::loadReferenceFiles({*f.tr, f.ui, f.exchange, 0, folder, workTemp(f)});
    f.ui.verify();
    // Three and not four: department 11 is there once, and 12, which follows it in the file, is
    // still loaded.
    EXPECT_EQ(f.count("departament"), 3);
    const auto profiles = f.seen("select dep_code, profile from profile_list order by dep_code, profile");
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const auto& r : profiles)
        got.emplace_back(r.at(0).toInt(), r.at(1).toInt());
    // The pair 11, 2 was committed by the other connection and is also in the file, yet appears
    // once.
    EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 1}, {10, 3}, {11, 2}, {12, 4}}));
    // The other workstation left this date null, so a value here proves that the found row was
    // brought in line and not merely skipped.
    EXPECT_EQ(f.seen("select from_dt from departament where dep_code = 11")[0].at(0).toDate(),
              DateTime::fromDate(2020, 1, 1));
    EXPECT_EQ(f.count("spr_lekar_trn"), 3);
}

// The readers take the bytes of a file, as a fuzz target does.
TEST(ReferenceFiles, ReadersOfBytes)
{
    // Month 13 makes the second doctor unreadable. The parser does not throw for this:
    // elementCount still counts both elements, rows holds those read before the failure and error
    // names the failing one.
    const auto doctors = exchange::parseEmployees(referenceDocument("EMP_LIST", doctor("E1") + doctor("E2", "2021-13-45")), "e");
    EXPECT_EQ(doctors.elementCount, 2u);
    ASSERT_EQ(doctors.rows.size(), 1u);
    EXPECT_EQ(*doctors.rows[0].patrName, "Петрович");
    ASSERT_TRUE(doctors.error);
    EXPECT_EQ(doctors.error->key, "E2");
    // Positions count from zero, so 1 is the second element.
    EXPECT_EQ(doctors.error->position, 1u);

    const auto departments = exchange::parseDepartments(referenceDocument("DEP_LIST", department("10", {4, 2})), "d");
    ASSERT_EQ(departments.rows.size(), 1u);
    // The profiles keep the order of the file, 4 before 2; the parser does not sort them.
    EXPECT_EQ(departments.rows[0].profiles, (std::vector<std::int64_t>{4, 2}));
    EXPECT_FALSE(departments.error);

    // XML that is not well formed is reported by an exception, in contrast to a bad value inside a
    // readable file, which comes back in error.
    EXPECT_THROW(exchange::parseHoldings("<HOLDINGS><HOLDING>", "h.xml"), xml::XmlError);
}

// A request to end the program is noticed between the elements of every
// list: the list's rows are not kept, and the run ends.
TEST(ReferenceFiles, EveryListNoticesAStopBetweenItsElements)
{
    // Three elements each, so that the stop falls while a list is still being worked through and
    // not after its end.
    const std::pair<std::string, std::string> lists[] = {
        {kEmpList, referenceDocument("EMP_LIST", doctor("E1") + doctor("E2") + doctor("E3"))},
        {kDepList, referenceDocument("DEP_LIST", department("10", {1}) + department("11", {1}) + department("12", {1}))},
        {"HOLDING.XML", referenceDocument("HOLDINGS", holding("1", "А") + holding("2", "Б") + holding("3", "В"))},
    };
    for (const auto& [name, bytes] : lists) {
        SCOPED_TRACE(name);
        ImportFixture f;
        f.unpack();
        f.exchange.senders.at(0).partyNo = test::packageMcod;
        const fs::path folder = workTemp(f) / f.package.recipients[0].zipName;
        test::writeFile(folder / name, bytes);
        // StopAt takes the place of the user interface in the call below, while f.ui behind it
        // still records what was shown.
        test::StopAt stopping(f.ui, 2);
        EXPECT_THROW(exchange::loadReferenceFiles({*f.tr, stopping, f.exchange, 0, folder, workTemp(f)}),
                     common::RunAborted);
        f.ui.verify();
        // The elements handled before the stop must leave no rows either, and the two tables the
        // list does not concern are checked along with its own.
        for (const char* table : {"vrachi", "departament", "spr_lekar_trn"})
            EXPECT_EQ(f.count(table), 0) << table;
    }
}
