// "Закрыть" pressed while a reception goes: the run ends as a termination
// signal ends it, and then the program ends; also while the run waits on a
// server that has stopped answering.

#include "FirebirdDb.h"
#include "Processes.h"
#include "Scenario.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "common/RunAborted.h"
#include "common/RunRecord.h"
#include "platform/db/Firebird.h"
#include "platform/os/IniFile.h"
#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

using namespace quorin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool said(const fs::path& output, const std::string& word)
{
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line == word)
            return true;
    return false;
}

// The act of the run (named by the reception date), kept in the registry
// folder, as lines.
std::vector<std::string> actOfTheRun(const fs::path& folder)
{
    std::vector<fs::path> acts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            acts.push_back(entry.path());
    EXPECT_EQ(acts.size(), 1u);
    if (acts.empty())
        return {};
    const std::string text = text::fromCp1251(test::readFile(acts[0]));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

std::vector<db::Row> seen(const std::string& database, const std::string& sql)
{
    const auto server = test::firebirdServer();
    const bool onServer = database.find(':') != std::string::npos;
    auto connection = db::firebirdConnection(
        {database, onServer ? server.user : "SYSDBA", onServer ? server.password : "", 1});
    connection->connect();
    db::Transaction tr(*connection);
    return test::querySql(tr, sql);
}

// A fund's reception of an XML package of both halves in the folder: the
// expertise database, the registry folder and the settings.
test::ReceptionPlace fundsXmlReception(const test::TempDir& dir)
{
    const test::ReceptionPlace place{dir / "expertise.fdb", dir / "registry"};
    test::prepareReception(test::Route::Xml, place);
    os::IniFile settings(dir / "quorin.ini");
    settings.writeText("Options", "IBDBase", place.database.string());
    settings.writeText("Options", "Who_Detail", "2");
    settings.writeText("Options", "PrevMonth", "3");
    return place;
}

} // namespace

// The fund receives an XML package of both halves; "Закрыть" comes while the
// second half is checked, after the first half's registry was committed. The
// window stays until the run has ended, nothing of the run stays in the
// database, its act says which registries went, and the program ends.
TEST(CloseDuringRun, ClosingTheMainWindowEndsTheRunAsASignalDoesAndThenTheProgram)
{
    test::TempDir dir;
    const test::ReceptionPlace place = fundsXmlReception(dir);

    test::BackgroundProgram program({QUORIN_CLOSE_DURING_RUN, place.database.string(), place.folder.string()},
                                    dir.path(),
                                    {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(), "QT_QPA_PLATFORM=offscreen"},
                                    dir / "program.log");
    ASSERT_TRUE(test::waitFor([&] { return said(dir / "program.log", "closing"); }, 240s))
        << test::readFile(dir / "program.log");
    // Seconds on a quiet machine; the margin is for a loaded one.
    const auto status = program.waitForExit(60s);
    ASSERT_TRUE(status) << "the program did not end: " << test::readFile(dir / "program.log");
    EXPECT_EQ(*status, 0) << test::readFile(dir / "program.log");
    EXPECT_TRUE(said(dir / "program.log", "ended"));

    auto connection = db::firebirdConnection({place.database.string(), "SYSDBA", "", 1});
    connection->connect();
    db::Transaction tr(*connection);
    EXPECT_TRUE(test::querySql(tr, "select repn from reports union select repn from stacion").empty());
    // The act of the run (named by the reception date), kept in the registry folder.
    std::vector<fs::path> acts;
    for (const auto& entry : fs::directory_iterator(place.folder))
        if (entry.path().extension() == ".txt")
            acts.push_back(entry.path());
    ASSERT_EQ(acts.size(), 1u);
    const std::string act = text::fromCp1251(test::readFile(acts[0]));
    EXPECT_TRUE(act.ends_with("\r\n")) << act;
    const auto last = act.rfind("\r\n", act.size() - 3);
    EXPECT_TRUE(act.substr(last + 2).starts_with("Приём не завершён, его реестры удалены: ")) << act;
}

// The run waits on a server that has stopped answering: the identity
// database after the first case of the checks, or the Firebird server of the
// expertise database once the load has committed a case. "Закрыть" during the
// wait is taken (the progress window says so at once) and a termination
// signal likewise: the wait is given up, the run ends as a stopped one, and
// the program ends in order within seconds. (The Firebird client holds the
// window for the whole wait: the press is taken once the server is found to
// have stopped, within seconds; a press during a wait that ends in an error
// is taken in place of the error's box.) What the run committed goes; on the
// expertise server, which cannot be reached any more, it stays noted for the
// next run, which removes it.
TEST(CloseDuringRun, AWaitOnAServerThatStopsAnsweringEndsAtACloseOrASignal)
{
    struct Case {
        const char* name;
        const char* server;
        bool close;
    };
    const Case cases[] = {
        {"identity database, Закрыть", "identity", true},
        {"identity database, SIGTERM", "identity", false},
        {"expertise database on a server, Закрыть", "expertise", true},
        {"expertise database on a server, SIGTERM", "expertise", false},
        {"a wait that holds the window and ends in an error, Закрыть", "held", true},
    };
    QUORIN_REQUIRE_PG();
    QUORIN_REQUIRE_FB_SERVER();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const test::ReceptionPlace place{dir / "expertise.fdb", dir / "registry"};
        test::prepareReception(test::Route::Xml, place);
        const bool onServer = std::string(c.server) == "expertise";
        const std::string database =
            onServer ? test::firebirdServer().databasePath(place.database) : place.database.string();
        os::IniFile settings(dir / "quorin.ini");
        settings.writeText("Options", "IBDBase", place.database.string());
        settings.writeText("Options", "Who_Detail", "2");
        settings.writeText("Options", "PrevMonth", "3");
        std::vector<std::string> args{QUORIN_CLOSE_DURING_RUN, place.database.string(), place.folder.string(),
                                      c.server};
        if (std::string(c.server) == "identity")
            args.push_back(test::createPgDatabase("identity", "sql/identity/postgres.sql"));
        args.push_back(c.close ? "close" : "signal");

        const auto log = dir / "program.log";
        test::BackgroundProgram program(args, dir.path(),
                                        {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(),
                                         "QT_QPA_PLATFORM=offscreen"},
                                        log);
        ASSERT_TRUE(test::waitFor([&] { return said(log, "frozen"); }, 240s)) << test::readFile(log);
        if (!c.close) {
            std::this_thread::sleep_for(500ms); // the run waits on the server by then
            program.signal(SIGTERM);
            // The progress window says so at once (the margin is for a loaded
            // machine), long before a server that has stopped is found out.
            EXPECT_TRUE(test::waitFor([&] { return said(log, "progress: Прерывание…"); }, 1500ms))
                << test::readFile(log);
        }
        // Seconds on a quiet machine; the margin is for a loaded one. A wait
        // that nothing ends, or a signal's fallback (status 128 + 15), fails.
        const auto status = program.waitForExit(30s);
        ASSERT_TRUE(status) << "the program did not end: " << test::readFile(log);
        EXPECT_EQ(*status, 0) << test::readFile(log);
        EXPECT_TRUE(said(log, "ended"));
        EXPECT_TRUE(said(log, "progress: Прерывание…")) << test::readFile(log);

        const auto act = actOfTheRun(place.folder);
        ASSERT_FALSE(act.empty());
        const auto left = seen(database, "select repn from reports union select repn from stacion");
        if (!onServer) {
            EXPECT_TRUE(left.empty());
            EXPECT_TRUE(act.back().starts_with("Приём не завершён, его реестры удалены: ")) << act.back();
            continue;
        }
        // The server could not be asked to remove them: the act says so, and
        // the record keeps them for the next run's start, which removes them.
        ASSERT_FALSE(left.empty());
        EXPECT_TRUE(act.back().starts_with("Реестры незавершённого приёма не удалось удалить (номера реестров: " +
                                           std::to_string(left[0].at(0).toInt()) + "), их удалит следующий приём."))
            << act.back();
        const auto server = test::firebirdServer();
        auto next = db::firebirdConnection({database, server.user, server.password, 1});
        next->connect();
        // The server lets the lost attachment's locks go once it has noticed.
        EXPECT_TRUE(test::waitFor([&] { return !common::removeDeadRuns(*next).empty(); }, 20s));
        EXPECT_TRUE(seen(database, "select repn from reports union select repn from stacion").empty());
    }
}

// The run waits for a connection that a server takes and never answers: the
// identity database's in the checks, the central segment's and the acts
// database's (an ODBC string for FreeTDS) before the run. "Закрыть" during
// the wait is taken at once, long before the connection's bound, and a
// termination signal likewise: the wait is left, the run ends as a stopped
// one, and the program ends in order. The act of a run that had begun says
// the program was closed, not that the connection failed.
TEST(CloseDuringRun, AConnectionsWaitOnASilentServerEndsAtACloseOrASignal)
{
    QUORIN_REQUIRE_PG();
    for (const char* database : {"identity", "central", "acts"}) {
        for (const bool close : {true, false}) {
            SCOPED_TRACE(std::string(database) + (close ? ", Закрыть" : ", SIGTERM"));
            test::TempDir dir;
            const test::ReceptionPlace place = fundsXmlReception(dir);
            const auto log = dir / "program.log";
            test::BackgroundProgram program({QUORIN_CLOSE_DURING_RUN, place.database.string(), place.folder.string(),
                                             "silent", database, close ? "close" : "signal"},
                                            dir.path(),
                                            {"QUORIN_REGISTRY=" + (dir / "registry.ini").string(),
                                             "QT_QPA_PLATFORM=offscreen"},
                                            log);
            ASSERT_TRUE(test::waitFor([&] { return said(log, "frozen"); }, 240s)) << test::readFile(log);
            if (close) {
                // Taken during the wait: the connection's bound is 10 s.
                EXPECT_TRUE(test::waitFor([&] { return said(log, "closing"); }, 7s)) << test::readFile(log);
            } else {
                std::this_thread::sleep_for(500ms);
                program.signal(SIGTERM);
            }
            // A signal's fallback (status 128 + 15) fails.
            const auto status = program.waitForExit(30s);
            ASSERT_TRUE(status) << "the program did not end: " << test::readFile(log);
            EXPECT_EQ(*status, 0) << test::readFile(log);
            EXPECT_TRUE(said(log, "ended"));
            if (close) {
                EXPECT_TRUE(said(log, "progress: Прерывание…")) << test::readFile(log);
            }
            if (std::string(database) != "identity")
                continue;
            const auto act = actOfTheRun(place.folder);
            EXPECT_NE(std::find(act.begin(), act.end(), common::kRunStoppedReason), act.end());
            for (const auto& line : act)
                EXPECT_FALSE(line.starts_with("Не удалось подключиться")) << line;
        }
    }
}
