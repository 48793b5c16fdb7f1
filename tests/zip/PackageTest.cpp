#include "platform/zip/Package.h"

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "platform/zip/Archive.h"

#include <gtest/gtest.h>


using namespace quorin;
using namespace quorin::zip;
namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& archive, const std::string& name, const fs::path& into)
{
    const Archive read = Archive::open(archive);
    for (const auto& entry : read.entries())
        if (entry.name == name) {
            fs::create_directories(into);
            read.extract({entry.index}, into);
            return test::readFile(into / name);
        }
    return "<none>";
}

} // namespace

TEST(ZipPackage, FilesArePackedFlatAtTheHighestLevelAndMissingOnesLeftOut)
{
    test::TempDir dir;
    test::writeFile(dir / "HM1.xml", std::string(5000, 'a'));
    fs::create_directories(dir / "ref");
    test::writeFile(dir / "ref" / "EMP_LIST_1.XML", "<EMP/>");
    const fs::path zipPath = dir / "out" / "HM1.zip";
    fs::create_directories(zipPath.parent_path());

    EXPECT_EQ(writePackage(zipPath, {dir / "HM1.xml", dir / "LM1.xml", dir / "ref" / "EMP_LIST_1.XML"}), 2u);

    EXPECT_EQ(test::zipListingByPython(zipPath, dir / "list.txt"), "HM1.xml 8 2\nEMP_LIST_1.XML 8 2\n");
    EXPECT_EQ(contentOf(zipPath, "HM1.xml", dir / "x"), std::string(5000, 'a'));
    EXPECT_EQ(contentOf(zipPath, "EMP_LIST_1.XML", dir / "y"), "<EMP/>");
    EXPECT_LT(fs::file_size(zipPath), 1000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(zipPath.parent_path()), fs::directory_iterator()), 1);
}

TEST(ZipPackage, AnExistingPackageIsReplacedWholeOrKept)
{
    test::TempDir dir;
    const fs::path zipPath = dir / "HM1.zip";
    test::writeFile(dir / "a.xml", "new");
    test::writeFile(zipPath, "old package");

    // Nothing to pack: no archive is written and the old one stays.
    EXPECT_EQ(writePackage(zipPath, {dir / "missing.xml"}), 0u);
    EXPECT_EQ(test::readFile(zipPath), "old package");

    EXPECT_EQ(writePackage(zipPath, {dir / "a.xml"}), 1u);
    EXPECT_EQ(contentOf(zipPath, "a.xml", dir / "x"), "new");
}

TEST(ZipPackage, AnArchiveThatCannotBeWrittenLeavesNoFile)
{
    test::TempDir dir;
    test::writeFile(dir / "a.xml", "a");
    EXPECT_THROW(writePackage(dir / "no-such-folder" / "HM1.zip", {dir / "a.xml"}), ZipError);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

    // Two files of one name would make an archive no reader can unpack whole.
    fs::create_directories(dir / "b");
    test::writeFile(dir / "b" / "a.xml", "b");
    EXPECT_THROW(writePackage(dir / "HM1.zip", {dir / "a.xml", dir / "b" / "a.xml"}), ZipError);
    EXPECT_FALSE(fs::exists(dir / "HM1.zip"));
}
