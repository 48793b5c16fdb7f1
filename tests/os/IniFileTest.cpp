/*
 * Exercises reading and writing of settings files, checking both what the read methods return and
 * the exact bytes left on disk. Callers pass and get UTF-8 while the file holds Windows-1251
 * unless told otherwise, so samples with Cyrillic text are converted before they are written. An
 * IniFile is tied to a path and not to loaded contents: the file may be missing, appear or change
 * between calls. Writes touch one line and leave the others alone.
 */
#include "platform/os/IniFile.h"
#include "platform/text/Codepage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using quorin::os::IniFile;
using quorin::test::readFile;
using quorin::test::TempDir;
using quorin::test::writeFile;
using quorin::text::toCp1251;

namespace {

// A settings file as it lies on disk: Windows-1251 with CR LF.
std::string onDisk(const std::string& utf8Lines) { return toCp1251(utf8Lines); }

// "Num" occurs twice and "[options]" repeats "[Options]" in another case, so a reader that took
// the last match or merged equal sections would fail the tests below.
const std::string sample = onDisk(
    "; настройки\r\n"
    "[Options]\r\n"
    ";CSbase=C:\\cs.gdb\r\n"
    "  IBDBase = /data/base.fdb  \r\n"
    "who=lpu\r\n"
    "Путь=Папка Ё\r\n"
    "Quoted=\"  with blanks  \"\r\n"
    "Empty=\r\n"
    "Num=12\r\n"
    "Neg=-7\r\n"
    "Plus=+5\r\n"
    "Bad=12abc\r\n"
    "Huge=99999999999\r\n"
    "Num=99\r\n"
    "\r\n"
    "[Other]\r\n"
    "who=other\r\n"
    "[options]\r\n"
    "Late=never seen\r\n");

} // namespace

TEST(IniFile, ReadsKeysLikeTheWindowsProfileFunctions)
{
    TempDir dir;
    writeFile(dir / "quorin.ini", sample);
    const IniFile ini(dir / "quorin.ini");

    struct Case {
        const char* section;
        const char* key;
        const char* expected; // nullptr: the key is missing
    };
    const Case cases[] = {
        {"Options", "IBDBase", "/data/base.fdb"},  // name and value trimmed
        {"OPTIONS", "ibdbase", "/data/base.fdb"},  // names compare without case
        {"Options", "CSbase", nullptr},            // ";CSbase=" is a comment
        {"Options", ";CSbase", nullptr},
        {"Options", "WHO", "lpu"},
        {"Other", "who", "other"},
        {"Options", "ПУТЬ", "Папка Ё"},             // Cyrillic names fold too; text comes back as UTF-8
        {"Options", "путь", "Папка Ё"},
        {"Options", "Quoted", "  with blanks  "},  // one pair of quotes goes
        {"Options", "Empty", ""},                  // present and empty is not the default
        {"Options", "Num", "12"},                  // the first of two equal keys
        {"Options", "Late", nullptr},              // only the first section of a name counts
        {"Missing", "who", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Tells an empty value from a missing key: "Empty" exists although its text is "", whereas
        // "CSbase" does not exist at all.
        EXPECT_EQ(ini.keyExists(c.section, c.key), c.expected != nullptr);
        // "<default>" occurs nowhere in the sample, so getting it back can only mean that the key
        // was not found.
        EXPECT_EQ(ini.readText(c.section, c.key, "<default>"), c.expected ? c.expected : "<default>");
    }
}

TEST(IniFile, ReadsIntegersAndFallsBackOnAnythingElse)
{
    TempDir dir;
    writeFile(dir / "quorin.ini", sample);
    const IniFile ini(dir / "quorin.ini");
    EXPECT_EQ(ini.readInteger("Options", "Num", 1), 12);
    EXPECT_EQ(ini.readInteger("Options", "Neg", 1), -7);
    EXPECT_EQ(ini.readInteger("Options", "Plus", 1), 5);
    // The whole value must be a number: the leading 12 of "12abc" is not used, and the default 1
    // comes back.
    EXPECT_EQ(ini.readInteger("Options", "Bad", 1), 1);
    // 99999999999 is beyond the 32-bit limit of 2147483647; the result is the default, not a
    // clipped or wrapped number.
    EXPECT_EQ(ini.readInteger("Options", "Huge", 1), 1);
    // An empty value counts as no number here, although readText returns it as it stands and not
    // the default.
    EXPECT_EQ(ini.readInteger("Options", "Empty", 4), 4);
    EXPECT_EQ(ini.readInteger("Options", "who", 4), 4);
    EXPECT_EQ(ini.readInteger("Options", "Missing", 4), 4);
}

TEST(IniFile, AMissingFileReadsAsDefaults)
{
    TempDir dir;
    // Building the object on a path without a file must not throw; the reads then behave as if the
    // file were empty.
    const IniFile ini(dir / "none.ini");
    EXPECT_FALSE(ini.keyExists("Options", "who"));
    EXPECT_EQ(ini.readText("Options", "who", "lpu"), "lpu");
    EXPECT_EQ(ini.readInteger("Options", "Oplat", 1), 1);
}

TEST(IniFile, EveryReadSeesTheFileAsItIsNow)
{
    TempDir dir;
    writeFile(dir / "a.ini", "[Options]\r\nwho=lpu\r\n");
    const IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.readText("Options", "who", ""), "lpu");
    writeFile(dir / "a.ini", "[Options]\r\nwho=smo\r\nMyComp=true\r\n");
    // The same object must notice the rewritten file; values kept from the first read would still
    // give "lpu".
    EXPECT_EQ(ini.readText("Options", "who", ""), "smo");
    EXPECT_TRUE(ini.keyExists("Options", "MyComp"));
}

TEST(IniFile, WritesChangeOnlyTheKeyLineAndKeepTheRestByteForByte)
{
    TempDir dir;
    const auto path = dir / "quorin.ini";
    // One object serves all the cases although the file is replaced before each, so it must work
    // from the current contents every time.
    IniFile ini(path);

    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // In the first case "  prevlpu = 1 " becomes "  prevlpu =42": the text up to and including "="
    // stays, and what follows it is replaced, blanks included. The commented ";PrevLPU=5" is not
    // taken for the key. Added lines end in CR LF even in a file that uses LF, as the missing
    // section shows, and an unfinished last line gets its line end first.
    const Case cases[] = {
        {"existing key: value replaced in its line, spelling and blanks kept",
         onDisk("[Options]\r\n;PrevLPU=5\r\n  prevlpu = 1 \r\nPrevTS=1\r\n"), "Options", "PrevLPU", "42",
         onDisk("[Options]\r\n;PrevLPU=5\r\n  prevlpu =42\r\nPrevTS=1\r\n")},
        {"missing key: after the last filled line of its section",
         onDisk("[Options]\r\nwho=lpu\r\n;комментарий\r\n\r\n[Other]\r\nx=1\r\n"), "options", "PrevPath", "/home/Отчёты",
         onDisk("[Options]\r\nwho=lpu\r\n;комментарий\r\nPrevPath=/home/Отчёты\r\n\r\n[Other]\r\nx=1\r\n")},
        {"missing key in a file whose last line has no line end",
         onDisk("[Options]\r\nwho=lpu"), "Options", "PrevMode", "0",
         onDisk("[Options]\r\nwho=lpu\r\nPrevMode=0\r\n")},
        {"missing section: added at the end", "x=1\n", "Options", "who", "lpu", "x=1\n[Options]\r\nwho=lpu\r\n"},
        {"LF-only lines stay as they are", "[Options]\nwho=lpu\nOplat=1\n", "Options", "who", "smo",
         "[Options]\nwho=smo\nOplat=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        ini.writeText(c.section, c.key, c.value);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(ini.readText(c.section, c.key, "<default>"), c.value);
    }
}

TEST(IniFile, WritesCreateAMissingFileAndStoreIntegers)
{
    TempDir dir;
    IniFile ini(dir / "new.ini");
    ini.writeInteger("Options", "PrevMonth", 12);
    // The first write made both the file and the section; this one has to find that section and
    // add its line below "PrevMonth".
    ini.writeInteger("Options", "PrevYear", -1);
    EXPECT_EQ(readFile(dir / "new.ini"), "[Options]\r\nPrevMonth=12\r\nPrevYear=-1\r\n");
    EXPECT_EQ(ini.readInteger("Options", "PrevMonth", 1), 12);
}

TEST(IniFile, RefusesWhatALineCannotHoldAndLeavesTheFileAlone)
{
    TempDir dir;
    writeFile(dir / "a.ini", "[Options]\r\nwho=lpu\r\n");
    IniFile ini(dir / "a.ini");
    // Written as it is, this value would break into two lines and add a key "MyComp" that nobody
    // asked for.
    EXPECT_THROW(ini.writeText("Options", "who", "lpu\r\nMyComp=true"), std::invalid_argument);
    // An "=" in the name would make the line "a=b=1", which no longer shows where the name ends.
    EXPECT_THROW(ini.writeText("Options", "a=b", "1"), std::invalid_argument);
    EXPECT_EQ(readFile(dir / "a.ini"), "[Options]\r\nwho=lpu\r\n");

    // A missing file is created, but not a missing folder. This error is a runtime_error, which a
    // handler for the invalid_argument above does not catch.
    IniFile nowhere(dir / "no-such-folder" / "a.ini");
    EXPECT_THROW(nowhere.writeText("Options", "who", "lpu"), std::runtime_error);
}

TEST(IniFile, Utf8FilesKeepLettersWindows1251CannotHold)
{
    TempDir dir;
    IniFile ini(dir / "u.ini", IniFile::Encoding::Utf8);
    ini.writeText("Ключ", "PATH", "/opt/程序/quorin");
    // Case folding of Cyrillic names must work in this encoding too: "КЛЮЧ" finds the section
    // written as "Ключ".
    EXPECT_EQ(ini.readText("КЛЮЧ", "path", ""), "/opt/程序/quorin");
    EXPECT_EQ(readFile(dir / "u.ini"), "[Ключ]\r\nPATH=/opt/程序/quorin\r\n");
}
