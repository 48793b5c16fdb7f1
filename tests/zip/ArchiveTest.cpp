#include "platform/zip/Archive.h"

#include "TestSupport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace quorin;
using namespace quorin::zip;
using test::ZipItem;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const Archive& archive)
{
    std::vector<std::string> result;
    for (const auto& entry : archive.entries())
        result.push_back(entry.name);
    return result;
}

std::vector<std::string> folderListing(const fs::path& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

TEST(ZipArchive, NamesAreDecodedFromCp866UnlessFlaggedAsUtf8)
{
    test::TempDir dir;
    const auto package = dir / "HM450001T45_21031.ZIP";
    test::writeZip(package, {
                                {"HM450001T45_21031.XML", "a"},
                                {"Справка.xml", "b"},                                 // CP866, no flag
                                {"Отчёт №1.xml", "c", ZipItem::Naming::Utf8Flag},   // flagged UTF-8
                                {"папка/", "", ZipItem::Naming::Cp866, false, true}, // a folder
                            });
    const Archive archive = Archive::open(package);
    EXPECT_EQ(names(archive),
              (std::vector<std::string>{"HM450001T45_21031.XML", "Справка.xml", "Отчёт №1.xml", "папка/"}));
    EXPECT_FALSE(archive.entries()[1].isFolder);
    EXPECT_TRUE(archive.entries()[3].isFolder);
}

TEST(ZipArchive, ChosenEntriesAreExtractedFlatWithTheirTimeAndNoExecutableBit)
{
    test::TempDir dir;
    const auto package = dir / "p.zip";
    const std::time_t stamp = std::time(nullptr) - 3 * 24 * 3600;
    test::writeZip(package, {
                                {"Реестры\\март\\HM1.XML", "<ZL_LIST/>", ZipItem::Naming::Cp866, false, false, 0755, stamp},
                                {"a/b/LM1.XML", "<PERS_LIST/>"},
                                {"other.txt", "not chosen"},
                                {"a/", "", ZipItem::Naming::Cp866, false, true},
                            });
    const Archive archive = Archive::open(package);
    EXPECT_EQ(archive.entries()[0].baseName, "HM1.XML");
    const auto out = dir / "out";
    fs::create_directory(out);
    // What lay in the folder before lends the new files neither its
    // permissions nor, through a link, its place.
    test::writeFile(out / "HM1.XML", "old");
    fs::permissions(out / "HM1.XML", fs::perms::owner_all | fs::perms::group_all);
    test::writeFile(dir / "elsewhere.XML", "keep");
    fs::create_symlink(dir / "elsewhere.XML", out / "LM1.XML");
    archive.extract({0, 1, 3}, out);

    EXPECT_EQ(folderListing(out), (std::vector<std::string>{"HM1.XML", "LM1.XML"}));
    EXPECT_FALSE(fs::is_symlink(out / "LM1.XML"));
    EXPECT_EQ(test::readFile(out / "LM1.XML"), "<PERS_LIST/>");
    EXPECT_EQ(test::readFile(dir / "elsewhere.XML"), "keep");
    EXPECT_EQ(test::readFile(out / "HM1.XML"), "<ZL_LIST/>");
    const auto perms = fs::status(out / "HM1.XML").permissions();
    EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
    const auto written = std::chrono::system_clock::to_time_t(
        std::chrono::file_clock::to_sys(fs::last_write_time(out / "HM1.XML")));
    EXPECT_LE(std::abs(written - stamp), 2); // DOS times have two-second steps
}

TEST(ZipArchive, APackageWithAnEntryThatLeadsOutOrIsALinkIsRefusedWhole)
{
    struct Case {
        ZipItem bad;
    };
    const Case cases[] = {
        {{"../x.XML", "x"}},
        {{"..\\x.XML", "x"}},
        {{"sub/../../x.XML", "x"}},
        {{"/x.XML", "x"}},
        {{"\\x.XML", "x"}},
        {{"C:\\x.XML", "x"}},
        {{"x.XML", "/etc/passwd", ZipItem::Naming::Cp866, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.name);
        test::TempDir dir;
        const auto package = dir / "HM450001T45_21031.ZIP";
        test::writeZip(package, {{"HM450001T45_21031.XML", "good"}, c.bad});
        const auto out = dir / "work" / "temp";
        fs::create_directories(out);
        try {
            Archive::open(package).extract({0, 1}, out);
            ADD_FAILURE() << "not refused";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("HM450001T45_21031.ZIP"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.bad.name), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_FALSE(fs::exists(dir / "x.XML"));
        EXPECT_FALSE(fs::exists(dir / "work" / "x.XML"));
    }

    // The control: names that only look alike are taken.
    test::TempDir dir;
    const auto package = dir / "ok.zip";
    test::writeZip(package, {{"a..b.XML", "x"}, {"..x.XML", "y"}, {"dir/x..", "z"}});
    const auto out = dir / "out";
    fs::create_directory(out);
    Archive::open(package).extract({0, 1, 2}, out);
    EXPECT_EQ(folderListing(out), (std::vector<std::string>{"..x.XML", "a..b.XML", "x.."}));
}

// Files are unpacked without their folders: two of one name would be one
// file, so the package is refused naming both.
TEST(ZipArchive, APackageWithTwoFilesOfOneNameIsRefusedNamingBoth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Иванов/HM450001T45_21031.XML", "Петров/HM450001T45_21031.XML"},
        {"HM450001T45_21031.XML", "март/hm450001t45_21031.xml"},
        {"а/Справка.xml", "б/СПРАВКА.XML"},
    };
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(second);
        test::TempDir dir;
        const auto package = dir / "HM450001T45_21031.ZIP";
        test::writeZip(package, {{first, "first"}, {"LM450001T45_21031.XML", "persons"}, {second, "second"}});
        try {
            Archive::open(package);
            ADD_FAILURE() << "not refused";
        } catch (const ZipError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("HM450001T45_21031.ZIP не принят"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + first + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + second + "\""), std::string::npos) << message;
        }
    }

    // The control: one name in two folders of which one is a folder entry.
    test::TempDir dir;
    const auto package = dir / "ok.zip";
    test::writeZip(package, {{"a/HM1.XML", "x"}, {"b/HM1.XML/", "", ZipItem::Naming::Cp866, false, true}});
    EXPECT_EQ(Archive::open(package).entries().size(), 2u);
}

TEST(ZipArchive, AFileThatIsNoArchiveIsAnError)
{
    test::TempDir dir;
    test::writeFile(dir / "broken.zip", "PK\x03\x04 not really");
    EXPECT_THROW(Archive::open(dir / "broken.zip"), ZipError);
    EXPECT_THROW(Archive::open(dir / "missing.zip"), ZipError);
}

namespace {

void putLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

TEST(ZipArchive, AnEntryClaimingFourGigabytesIsRefusedBeforeAnythingIsWritten)
{
    test::TempDir dir;
    const auto package = dir / "bomb.zip";
    test::writeZip(package, {{"small.xml", "<a/>"}, {"HM1137T37_2403001.xml", std::string(64 * 1024, '0')}});
    // Both headers of the second entry say it unpacks to almost 4 GB.
    std::string bytes = test::readFile(package);
    const std::size_t local = bytes.find("PK\x03\x04", 1);
    const std::size_t central = bytes.rfind("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    putLittleEndian32(bytes, local + 22, 0xFFFFFFFEu);
    putLittleEndian32(bytes, central + 24, 0xFFFFFFFEu);
    test::writeFile(package, bytes);

    const auto out = dir / "out";
    fs::create_directory(out);
    try {
        Archive::open(package).extract({0, 1}, out);
        ADD_FAILURE() << "extracted";
    } catch (const ZipError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("HM1137T37_2403001.xml"), std::string::npos) << message;
        EXPECT_NE(message.find("не более чем на 256 МБ"), std::string::npos) << message;
    }
    EXPECT_TRUE(folderListing(out).empty());
}
