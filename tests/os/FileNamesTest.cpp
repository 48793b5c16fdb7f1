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
    test::TempDir dir;
    test::writeFile(dir / "STACION.DBF", "");
    test::writeFile(dir / "stacion.dbf", "");
    test::writeFile(dir / "Stacion.dbf", "");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "stacion.dbf"), dir / "stacion.dbf");
    EXPECT_EQ(os::findFileCaseInsensitive(dir.path(), "STACION.dbf"), dir / "STACION.DBF"); // first in byte order
}

