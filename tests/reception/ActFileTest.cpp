// The act file says why it cannot be written, and never writes over an
// earlier act.

#include "TestSupport.h"
#include "reception/ActFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorin;
using reception::ActFile;
namespace fs = std::filesystem;

namespace {

// The text of the error the action throws; empty when it throws none.
template <typename Action>
std::string errorOf(Action action)
{
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

} // namespace

// A full device takes the lines into the buffer and refuses them when they
// are written out: at the close for a short act, at a line for a long one.
TEST(ActFile, AFullDeviceIsAnErrorWithTheSystemsReason)
{
    for (const int lines : {1, 5000}) {
        SCOPED_TRACE(lines);
        test::TempDir dir;
        const fs::path path = dir / "Кр0503_0905.txt";
        ActFile act;
        act.create(path);
        act.close();
        fs::remove(path);
        fs::create_symlink("/dev/full", path);
        act.reopen();
        const std::string error = errorOf([&] {
            for (int i = 0; i < lines; ++i)
                act.writeLine("Акт первичного технологического контроля");
            act.close();
        });
        EXPECT_EQ(error, "Ошибка записи в файл акта " + path.string() + ": No space left on device");
        act.close(); // closed by the failure all the same
        EXPECT_FALSE(act.isOpen());
    }
}

TEST(ActFile, AnEarlierActOfTheNameIsKeptAndTheNewOneTakesTheNextFreeName)
{
    test::TempDir dir;
    test::writeFile(dir / "Кр0503_0905.txt", "earlier");
    test::writeFile(dir / "Кр0503_0905_1.txt", "earlier too");
    ActFile act;
    act.create(dir / "Кр0503_0905.txt");
    act.writeLine("Акт");
    act.close();
    EXPECT_EQ(act.path(), dir / "Кр0503_0905_2.txt");
    EXPECT_EQ(test::readFile(dir / "Кр0503_0905_2.txt"), "\xc0\xea\xf2\r\n");
    EXPECT_EQ(test::readFile(dir / "Кр0503_0905.txt"), "earlier");
    EXPECT_EQ(test::readFile(dir / "Кр0503_0905_1.txt"), "earlier too");
    EXPECT_EQ(errorOf([&] { ActFile().create(dir / "нет папки" / "акт.txt"); }), "No such file or directory");
}
