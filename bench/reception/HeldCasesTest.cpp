// What the reception benchmark counts as held by a package, and which of the
// cases not loaded the act names.
#include "HeldCases.h"

#include "DbfPackage.h"
#include "TestSupport.h"
#include "platform/db/Row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace fs = std::filesystem;
using namespace quorin;
using namespace quorin::bench;

namespace {

common::RunRequest requestOf(common::Role role, common::Mode mode)
{
    common::RunRequest request;
    request.role = role;
    request.mode = mode;
    request.month = 3;
    request.yearText = "2021";
    auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "NAME", "MCOD"});
    request.hospital = db::Row(columns, std::vector<db::Value>{7, "ГБ1", "450001"});
    return request;
}

} // namespace

// The packages counted are those the exchange set-up of the role takes: the
// fund's accepting takes what the hospital sends to every recipient, an
// insurer what is addressed to it alone; another hospital's or month's
// packages count for none.
TEST(HeldCases, OnlyThePackagesTheRoleReceivesCount)
{
    test::TempDir dir;
    const char* names[] = {
        "HM450001S45001_21031.ZIP", "HM450001S45002_21031.ZIP", "HM450001T45_21031.ZIP",
        "HS45001M450001_21031.ZIP", "HS45002M450001_21031.ZIP", "RHS45001M450001_21032.ZIP",
        "HM450002S45001_21031.ZIP", "HS45001M450002_21031.ZIP", "HS45001M450001_21021.ZIP",
    };
    for (const char* name : names)
        test::writeFile(dir / name, "");
    const struct {
        common::Role role;
        std::vector<std::string> packages;
    } cases[] = {
        {common::Role::Fund, {"HM450001S45001_21031.ZIP", "HM450001S45002_21031.ZIP", "HM450001T45_21031.ZIP"}},
        {common::Role::FirstInsurer, {"HS45001M450001_21031.ZIP", "RHS45001M450001_21032.ZIP"}},
        {common::Role::SecondInsurer, {"HS45002M450001_21031.ZIP"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& path : receivedPackages(dir.path(), requestOf(c.role, common::Mode::Accept)))
            found.push_back(path.filename().string());
        std::sort(found.begin(), found.end());
        auto expected = c.packages;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << static_cast<int>(c.role);
    }
}

// Each record of a case file is a case, with what names it: its history
// number, N_ZAP, ID_PAC, and its package, case and personal-data files.
TEST(HeldCases, ARecordOfACaseFileIsACaseWithItsFiles)
{
    test::TempDir dir;
    const fs::path package = dir / "HM450001S45001_21031.ZIP";
    fs::create_directories(package);
    test::writeFile(package / "HM450001S45001_21031.XML",
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ZL_LIST><ZGLV/>"
                    "<ZAP><N_ZAP>1</N_ZAP><PACIENT><ID_PAC>P-17</ID_PAC></PACIENT>"
                    "<Z_SL><SL><NHISTORY> 1001 </NHISTORY></SL><SL><NHISTORY>x</NHISTORY></SL></Z_SL></ZAP>"
                    "<ZAP><N_ZAP>2</N_ZAP><PACIENT><ID_PAC>P-18</ID_PAC></PACIENT>"
                    "<Z_SL><SL><NHISTORY>1002</NHISTORY></SL></Z_SL></ZAP></ZL_LIST>");
    test::writeFile(package / "LM450001S45001_21031.XML",
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><PERS_LIST><ZGLV>"
                    "<FILENAME1>hm450001s45001_21031</FILENAME1></ZGLV></PERS_LIST>");
    const auto held =
        heldInXml({package / "LM450001S45001_21031.XML", package / "HM450001S45001_21031.XML"}).cases;
    ASSERT_EQ(held.size(), 2u);
    const std::vector<std::string> files = {"HM450001S45001_21031.ZIP", "HM450001S45001_21031.XML",
                                            "LM450001S45001_21031.XML"};
    EXPECT_EQ(held[0].history, "1001");
    EXPECT_EQ(held[0].nZap, "1");
    EXPECT_EQ(held[0].idPac, "P-17");
    EXPECT_EQ(held[0].files, files);
    EXPECT_EQ(held[1].history, "1002");
    EXPECT_EQ(held[1].nZap, "2");
    EXPECT_EQ(held[1].files, files);
}

// A case the loads left out is named by the act in the first column of a
// table, by its record in its file, by its person, or by a file of its own
// that a line names without naming a record or a person; anything else
// leaves it without a word.
TEST(HeldCases, TheActNamesACaseByHistoryRecordPersonOrFile)
{
    const std::vector<std::string> files = {"HM450001S45001_21031.ZIP", "HM450001S45001_21031.XML",
                                            "LM450001S45001_21031.XML"};
    const std::vector<std::string> otherFiles = {"HM450001T45_21031.ZIP", "HM450001T45_21031.XML",
                                                 "LM450001T45_21031.XML"};
    HeldCases held;
    held.cases = {
        {"1001", "1", "P-1", files},      {"1002", "2", "P-2", files}, {"1003", "3", "P-3", files},
        {"2001", "1", "P-21", otherFiles}, {"1004", "4", "P-4", files},
    };
    const struct {
        const char* what;
        std::vector<std::string> act;
        std::vector<std::string> named;
    } cases[] = {
        {"a table's first column", {"|           1002|ИВАНОВ          |      1000|Отс.лиц.|"}, {"1002"}},
        {"a record of its file",
         {"Файл HM450001S45001_21031.xml, запись N_ZAP 3: у движения не заполнена дата DATE_1"},
         {"1003"}},
        {"the same record number in another file names no case of this one",
         {"Файл HM450001T45_21031.xml, запись N_ZAP 3: у движения не заполнена дата DATE_1"},
         {}},
        {"its person", {"Пациент с идентификатором P-2 не найден в файле персональных данных LM450001S45001_21031.xml"},
         {"1002"}},
        {"a file refused whole, whatever the case of its name",
         {"Файл lm450001s45001_21031.XML: не указан файл случаев (ZGLV/FILENAME1)"},
         {"1001", "1002", "1003"}},
        {"a package refused whole", {"Пакет HM450001T45_21031.ZIP не принят: элемент \"../x\" — выходит из папки"},
         {"2001"}},
        {"a number inside a word is no person", {"Не заполнены поля, ID_PAC = P-21x."}, {}},
        {"no line names them", {"", "Общая сумма по отчету: ", "|         1001x|"}, {}},
    };
    for (const auto& c : cases) {
        const NotLoaded result = compareWithLoaded(held, {"1004"}, c.act);
        EXPECT_EQ(result.named, c.named) << c.what;
        EXPECT_EQ(result.named.size() + result.unnamed.size(), 4u) << c.what; // 1004 was loaded
        EXPECT_EQ(result.notHeld, 0u) << c.what;
    }
    EXPECT_EQ(compareWithLoaded(held, {"1001", "1002", "1003", "2001", "1004", "9999"}, {}).notHeld, 1u);
}

// A DBF package holds the rows of the hospital type for the DBF route's local
// half, and for the budget run, which loads both halves, its out-of-territory
// rows too.
TEST(HeldCases, ADbfPackageHoldsTheRowsOfItsRoute)
{
    const test::TempDir dir;
    auto package = test::dbfPackage();
    const DateTime out = DateTime::fromDate(2021, 3, 20);
    for (int id = 1; id <= 3; ++id)
        package["stacion.dbf"].rows.push_back(test::localCase(id, out));
    package["stacion.dbf"].rows[1]["POL_OBL"] = "1145";
    package["stacion.dbf"].rows[2]["TIP_STAC"] = "2";
    package.write(dir.path());

    const auto histories = [](const HeldCases& held) {
        std::vector<std::string> out;
        for (const auto& c : held.cases)
            out.push_back(c.history);
        return out;
    };
    const HeldCases local = heldInDbf(dir.path(), common::StacType::RoundTheClock);
    EXPECT_EQ(histories(local), (std::vector<std::string>{"1001"}));
    EXPECT_EQ(local.inog, 1u);
    EXPECT_EQ(local.otherType, 1u);
    const HeldCases budget = heldInDbf(dir.path(), common::StacType::RoundTheClock, true);
    EXPECT_EQ(histories(budget), (std::vector<std::string>{"1001", "1002"}));
    EXPECT_EQ(budget.inog, 0u);
    EXPECT_EQ(budget.otherType, 1u);
}
