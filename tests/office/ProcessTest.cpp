#include "OfficeTestSupport.h"
#include "TestSupport.h"

#include "platform/office/Office.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorin::office;
using quorin::test::officeGone;
using quorin::test::TempDir;
using Clock = std::chrono::steady_clock;

OfficeOptions withSoffice(const fs::path& soffice, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    OfficeOptions options;
    options.soffice = soffice;
    options.startTimeout = timeout;
    return options;
}

fs::path writeScript(const TempDir& dir, const std::string& name, const std::string& body)
{
    const fs::path script = dir / name;
    quorin::test::writeFile(script, "#!/bin/bash\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Private folders of offices of this process still on disk.
int ownWorkDirs()
{
    int count = 0;
    const std::string prefix = "quorin-office-" + std::to_string(::getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        count += entry.path().filename().string().rfind(prefix, 0) == 0;
    return count;
}

// The runs turn a missing LibreOffice into their own message: they need an
// error of its own kind, and quickly.
TEST(OfficeProcess, MissingOrBrokenLibreOfficeIsReportedAsUnavailable)
{
    TempDir dir;
    const int before = ownWorkDirs();
    try {
        Office office(withSoffice(dir / "no-libreoffice" / "soffice"));
        FAIL() << "an office started without LibreOffice";
    } catch (const OfficeUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("no-libreoffice/soffice"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Office(withSoffice("no-such-soffice-on-path")), OfficeUnavailable);

    // One that ends at once is noticed at once, with what it said.
    const auto failing = writeScript(dir, "failing-soffice", "echo 'cannot open display' >&2; exit 3");
    const auto started = Clock::now();
    try {
        Office office(withSoffice(failing));
        FAIL() << "an office started from a program that ends at once";
    } catch (const OfficeUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("(код 3)"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot open display"), std::string::npos) << e.what();
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(ownWorkDirs(), before);
}

// One that never answers is given up after the timeout, and neither it nor
// anything it started is left running.
TEST(OfficeProcess, OfficeThatNeverAnswersIsStoppedAtTheTimeout)
{
    TempDir dir;
    const auto marker = "quorin-test-hanging-" + std::to_string(::getpid());
    const auto hanging = writeScript(dir, "hanging-soffice", "exec -a " + marker + " sleep 600");
    const auto started = Clock::now();
    try {
        Office office(withSoffice(hanging, std::chrono::milliseconds(800)));
        FAIL() << "an office started from a program that never answers";
    } catch (const OfficeUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("не ответил"), std::string::npos) << e.what();
    }
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(800));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(quorin::test::anyProcessMentions(marker));
}

TEST(OfficeProcess, QuitEndsTheProcessAndLeavesNothing)
{
    const int before = ownWorkDirs();
    Office office;
    const int group = office.processGroup();
    const auto name = office.instanceName();
    ASSERT_TRUE(quorin::test::processGroupAlive(group));
    ASSERT_TRUE(quorin::test::anyProcessMentions(name)) << "the office's command line names its pipe";
    EXPECT_EQ(ownWorkDirs(), before + 1);
    auto book = office.create();
    office.quit();
    EXPECT_TRUE(officeGone(group, name));
    EXPECT_FALSE(office.running());
    EXPECT_EQ(ownWorkDirs(), before);
    EXPECT_THROW(book.sheet(0), OfficeError);
    EXPECT_THROW(office.create(), OfficeError);
}

// However a run ends, its office goes with it: a normal end without quit,
// exit() past the destructors, abort() and a kill nothing can catch.
TEST(OfficeProcess, OfficeEndsWithTheProgramHoweverItEnds)
{
    for (const char* how : {"return", "exit", "abort", "kill"}) {
        SCOPED_TRACE(how);
        const auto result = quorin::test::runProgram({QUORIN_OFFICE_RUN_HELPER, how});
        std::istringstream out(result.output);
        int group = -1;
        std::string name;
        out >> group >> name;
        ASSERT_GT(group, 0) << "the helper did not start its office: " << result.output;
        EXPECT_TRUE(officeGone(group, name));
    }
}

} // namespace
