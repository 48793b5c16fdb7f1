/*
 * Looks files up in a folder by name and by wildcard, and pins down the rules both share: letter
 * case does not count, Cyrillic included, folders are passed over, and a missing folder gives an
 * empty answer instead of an error. The lookups run on real files in a temporary folder, while the
 * mask rules are checked on plain strings.
 */
#include "platform/os/FileNames.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(FileNames, FindsAFileWhateverTheCaseOfItsName)
{
    test::TempDir dir;
    test::writeFile(dir / "STACION.DBF", "");
    test::writeFile(dir / "Бюджет.xls", "");
    std::filesystem::create_directory(dir / "mtl.dbf");

    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "stacion.dbf"), dir / "STACION.DBF");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "Stacion.Dbf"), dir / "STACION.DBF");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "БЮДЖЕТ.XLS"), dir / "Бюджет.xls");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "operat.dbf"), std::nullopt);
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "MTL.DBF"), std::nullopt); // a folder is no file
    EXPECT_EQ(os::findFileCaseInsensitive(dir / "none", "stacion.dbf"), std::nullopt);
}

TEST(FileNames, ExactNameWinsOverOtherCases)
{
    // The three names differ in case alone, so this needs a file system that tells case apart; on
    // another the later writes would land in the first file.
    test::TempDir dir;
    test::writeFile(dir / "STACION.DBF", "");
    test::writeFile(dir / "stacion.dbf", "");
    test::writeFile(dir / "Stacion.dbf", "");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "stacion.dbf"), dir / "stacion.dbf");
    // No file has exactly this spelling, so all three match. "T" (0x54) sorts before "t" (0x74),
    // which puts "STACION.DBF" ahead of "Stacion.dbf".
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "STACION.dbf"), dir / "STACION.DBF"); // first in byte order
}


TEST(FileNames, WindowsMasksMatchCharactersWithoutRegardToCase)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"H?45001M45????_2103*.ZIP", "HS45001M450001_21031.ZIP", true},
        {"H?45001M45????_2103*.ZIP", "hs45001m450001_2103.zip", true},   // "*" takes nothing
        {"H?45001M45????_2103*.ZIP", "HS45001M45001_21031.ZIP", false},  // one "?" short
        {"H?45001M45????_2103*.ZIP", "HS45001M450001_21041.ZIP", false}, // another month
        {"HM??*???*_2103*.ZIP", "HM450001T45_21031.ZIP", true},
        {"HM??*???*_2103*.ZIP", "HM4T4_21031.ZIP", false},               // too short for the "?"s
        {"H?45***M45????_2103*.ZIP", "HT45M450001_2103.ZIP", true},
        {"*", "", true},
        {"?", "", false},
        {"отчет?.xls", "ОТЧЕТ1.XLS", true},                               // "?" is one Cyrillic letter
        {"отчет?.xls", "ОТЧЕТ12.XLS", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    // The name goes first and the mask second, the reverse of the table's order; both are plain
    // strings, so the compiler would not notice a swap.
    for (const auto& c : cases)
        EXPECT_EQ(os::matchesMask(c.name, c.mask), c.matches) << c.mask << " / " << c.name;
}

TEST(FileNames, FilesByMaskComeInNameOrderAndFoldersAreLeftOut)
{
    test::TempDir dir;
    for (const char* name : {"HM2_21032.ZIP", "hm1_21031.zip", "HM1_21033.ZIP", "HM3_2104.ZIP", "notes.txt"})
        test::writeFile(dir / name, "");
    // This name fits the mask, so only its being a folder can keep it out of the result.
    std::filesystem::create_directory(dir / "HM0_2103.ZIP");
    std::filesystem::create_symlink(dir / "HM2_21032.ZIP", dir / "HM4_2103.zip");

    std::vector<std::string> found;
    for (const auto& path : os::findFilesByMask(dir.path(), "HM*_2103*.ZIP"))
        found.push_back(path.filename().string());
    // The order ignores case too: by bytes "hm1_21031.zip" would come last, as "h" sorts after
    // "H". The link to a file counts as a file.
    EXPECT_EQ(found, (std::vector<std::string>{"hm1_21031.zip", "HM1_21033.ZIP", "HM2_21032.ZIP", "HM4_2103.zip"}));
    EXPECT_TRUE(os::findFilesByMask(dir / "none", "*").empty());
}
