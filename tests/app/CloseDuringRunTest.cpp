// "Закрыть" pressed while a reception goes: the run ends as a termination
// signal ends it, and then the program ends.

#include "Processes.h"
#include "Scenario.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "platform/db/Firebird.h"
#include "platform/os/IniFile.h"
#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

#include <fstream>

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

} // namespace

// The fund receives an XML package of both halves; "Закрыть" comes while the
// second half is checked, after the first half's registry was committed. The
// window stays until the run has ended, nothing of the run stays in the
// database, its act says which registries went, and the program ends.
TEST(CloseDuringRun, ClosingTheMainWindowEndsTheRunAsASignalDoesAndThenTheProgram)
{
    test::TempDir dir;
    const test::ReceptionPlace place{dir / "expertise.fdb", dir / "registry"};
    test::prepareReception(test::Route::Xml, place);
    os::IniFile settings(dir / "quorin.ini");
    settings.writeText("Options", "IBDBase", place.database.string());
    settings.writeText("Options", "Who_Detail", "2");
    settings.writeText("Options", "PrevMonth", "3");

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
