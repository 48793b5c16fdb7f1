// The program started for real: by scripts/run in a folder with a Cyrillic
// name, and ended by a termination signal with its office or at a box of its
// start.

#include "FirebirdDb.h"
#include "Processes.h"
#include "SilentServer.h"
#include "TestSupport.h"
#include "platform/db/Connection.h"
#include "platform/office/Office.h"
#include "platform/os/IniFile.h"
#include "platform/os/RegistryStore.h"
#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace quorin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A few seconds on a quiet machine; the margin is for a loaded one running the
// sanitizer build.
constexpr auto endWithin = 20s;

// The database path the start recorded once the hospital list, and with it
// the database, was open.
std::optional<std::string> recordedDatabase(const fs::path& registry)
{
    if (!fs::exists(registry))
        return std::nullopt;
    auto key = os::RegistryKey::open(registry, os::quorinRegistryKey);
    return key ? key->readString("DataBase") : std::nullopt;
}

bool saidReady(const fs::path& output)
{
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line == "ready")
            return true;
    return false;
}

} // namespace

TEST(ProgramEnd, ScriptsRunInACyrillicFolderOpensTheDatabaseAndATerminationSignalEndsTheProgram)
{
    test::TempDir dir;
    const fs::path work = dir / "работа";
    test::BackgroundProgram run({(test::sourceDir() / "scripts" / "run").string()}, dir.path(),
                                {"QUORIN_WORK_DIR=" + work.string(), "QUORIN_BUILD_DIR=" QUORIN_BUILD_DIR,
                                 "QUORIN_REGISTRY=" + (dir / "registry.ini").string(), "QT_QPA_PLATFORM=offscreen"},
                                dir / "run.log");
    const bool opened = test::waitFor(
        [&] { return recordedDatabase(dir / "registry.ini") == (work / "expertise.fdb").string(); }, 240s);
    ASSERT_TRUE(opened) << test::readFile(dir / "run.log");

    // The settings file is Windows-1251 and its owner's alone.
    const std::string bytes = test::readFile(work / "quorin.ini");
    EXPECT_FALSE(text::isValidUtf8(bytes));
    EXPECT_NE(text::fromCp1251(bytes).find("IBDBase=" + (work / "expertise.fdb").string() + "\r\n"),
              std::string::npos);
    EXPECT_EQ(fs::status(work / "quorin.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForExit(endWithin), 0) << test::readFile(dir / "run.log");
}

TEST(ProgramEnd, ATerminationSignalEndsTheProgramWithItsOffice)
{
    test::TempDir dir;
    test::createExpertiseDb(dir / "expertise.fdb");
    os::IniFile(dir / "quorin.ini").writeText("Options", "IBDBase", (dir / "expertise.fdb").string());
    {
        office::Office maker;
        auto book = maker.create();
        book.sheet(0).setValue(1, 1, "Итого");
        book.saveAs(dir / "книга.xls");
    }
    test::BackgroundProgram program({QUORIN_PROGRAM_WITH_OFFICE, "книга.xls"}, dir.path(),
                                    {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(), "QT_QPA_PLATFORM=offscreen"},
                                    dir / "program.log");
    ASSERT_TRUE(test::waitFor([&] { return saidReady(dir / "program.log"); }, 240s))
        << test::readFile(dir / "program.log");
    const std::string office = "quorin_office_" + std::to_string(program.pid()) + "_";
    ASSERT_TRUE(test::anyProcessMentions(office));

    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(endWithin), 0) << test::readFile(dir / "program.log");
    EXPECT_TRUE(test::waitFor([&] { return !test::anyProcessMentions(office); }, endWithin));
}

// Started in an empty folder the program writes its settings and has no
// expertise database to open: its start shows a box. A termination signal
// then ends the box and the program, which never goes on to its window.
TEST(ProgramEnd, ATerminationSignalEndsTheProgramWhileAStartUpBoxIsShown)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        test::BackgroundProgram program({QUORIN_PROGRAM}, dir.path(),
                                        {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(),
                                         "QT_QPA_PLATFORM=offscreen"},
                                        dir / "program.log");
        ASSERT_TRUE(test::waitFor([&] { return fs::exists(dir / "quorin.ini"); }, 240s))
            << test::readFile(dir / "program.log");
        // The box follows the settings file at once; a signal that comes
        // before it ends the program all the same.
        std::this_thread::sleep_for(2s);
        program.signal(signal);
        EXPECT_EQ(program.waitForExit(endWithin), 0) << test::readFile(dir / "program.log");
    }
}

// The expertise database on a server that accepts the connection and never
// answers. A signal while the start waits on it ends the wait and the program
// in order; once the connection's bound has passed the start shows the
// database's error in its box, and a signal then ends the program in order.
TEST(ProgramEnd, AStartWaitingOnASilentDatabaseServerEndsOnASignal)
{
    struct Case {
        const char* when;
        std::chrono::seconds after; // from the connection to the signal
        int status;
    };
    const Case cases[] = {
        {"while the start waits on the server", 0s, 0},
        {"at the box that follows the bound", std::chrono::seconds(db::defaultConnectTimeout) + 3s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        test::SilentServer server;
        test::TempDir dir;
        os::IniFile(dir / "quorin.ini")
            .writeText("Options", "IBDBase", "127.0.0.1/" + server.portText() + ":/nowhere/expertise.fdb");
        test::BackgroundProgram program({QUORIN_PROGRAM}, dir.path(),
                                        {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(),
                                         "QT_QPA_PLATFORM=offscreen"},
                                        dir / "program.log");
        ASSERT_TRUE(test::waitFor([&] { return server.accepted() > 0; }, 240s)) << test::readFile(dir / "program.log");
        std::this_thread::sleep_for(c.after);
        program.signal(SIGTERM);
        const auto status = program.waitForExit(endWithin);
        ASSERT_TRUE(status) << test::readFile(dir / "program.log");
        EXPECT_EQ(*status, c.status) << test::readFile(dir / "program.log");
    }
}
