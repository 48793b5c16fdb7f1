#include "platform/os/Account.h"
#include "platform/os/Executable.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/TerminationSignals.h"

#include "Processes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quorin::os;
using quorin::test::readFile;
using quorin::test::TempDir;
using quorin::test::writeFile;

TEST(Files, CopyNeverReplacesWhenAskedNotTo)
{
    TempDir dir;
    writeFile(dir / "a.zip", "new");
    writeFile(dir / "b.zip", "old");
    EXPECT_FALSE(copyFile(dir / "a.zip", dir / "b.zip", true));
    EXPECT_EQ(readFile(dir / "b.zip"), "old");
    EXPECT_TRUE(copyFile(dir / "a.zip", dir / "c.zip", true));
    EXPECT_EQ(readFile(dir / "c.zip"), "new");
    EXPECT_TRUE(copyFile(dir / "a.zip", dir / "b.zip", false));
    EXPECT_EQ(readFile(dir / "b.zip"), "new");
    EXPECT_FALSE(copyFile(dir / "missing", dir / "d.zip", false));
    // Nothing but the three files: no temporary copies left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(Files, MoveDoesNotReplaceAndDeleteTakesFilesOnly)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    EXPECT_FALSE(moveFile(dir / "a.txt", dir / "b.txt"));
    EXPECT_EQ(readFile(dir / "b.txt"), "b");
    EXPECT_TRUE(moveFile(dir / "a.txt", dir / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(readFile(dir / "c.txt"), "a");

    fs::create_directory(dir / "sub");
    EXPECT_FALSE(deleteFile(dir / "sub"));
    EXPECT_TRUE(deleteFile(dir / "c.txt"));
    EXPECT_FALSE(deleteFile(dir / "c.txt"));
}

TEST(Files, ClearFolderEmptiesItDepthFirstWithoutFollowingLinks)
{
    TempDir dir;
    const auto work = dir / "SpATemp";
    const auto outside = dir / "keep";
    fs::create_directories(work / "ОМС_март2024" / "temp" / "HM1.ZIP");
    fs::create_directory(outside);
    writeFile(outside / "precious.txt", "x");
    writeFile(work / "a.dbf", "x");
    writeFile(work / "ОМС_март2024" / "temp" / "b.zip", "x");
    writeFile(work / "ОМС_март2024" / "temp" / "HM1.ZIP" / "HM1.XML", "x");
    fs::permissions(work / "ОМС_март2024" / "temp" / "b.zip", fs::perms::owner_read);
    fs::create_directory_symlink(outside, work / "link");
    fs::create_directory_symlink(outside, work / "ОМС_март2024" / "deep link");
    fs::create_symlink(outside / "precious.txt", work / "file link");
    fs::create_symlink(dir / "nothing", work / "dangling");

    EXPECT_TRUE(clearFolder(work));
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(readFile(outside / "precious.txt"), "x");
    EXPECT_FALSE(clearFolder(dir / "missing"));

    // A folder that is itself a link is not emptied: its target is elsewhere.
    fs::create_directory_symlink(outside, dir / "temp");
    EXPECT_FALSE(clearFolder(dir / "temp"));
    EXPECT_EQ(readFile(outside / "precious.txt"), "x");
}

// The files to keep are told by what they are, however their paths are
// spelled; the folders that hold them stay, everything else goes.
TEST(Files, ClearFolderKeepsTheFilesAskedWithTheFoldersThatHoldThem)
{
    TempDir dir;
    const auto work = dir / "temp";
    fs::create_directories(work / "HM1.ZIP" / "inner");
    fs::create_directories(work / "empty");
    writeFile(work / "act.txt", "act");
    writeFile(work / "other.txt", "x");
    writeFile(work / "HM1.ZIP" / "inner" / "kept.xml", "kept");
    writeFile(work / "HM1.ZIP" / "HM1.XML", "x");

    EXPECT_TRUE(clearFolder(work, {work / "act.txt", work / "HM1.ZIP" / "." / "inner" / "kept.xml", dir / "none"}));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(work))
        left.push_back(fs::relative(entry.path(), work).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"HM1.ZIP", "HM1.ZIP/inner", "HM1.ZIP/inner/kept.xml", "act.txt"}));
    EXPECT_EQ(readFile(work / "act.txt"), "act");
}

TEST(Files, AtomicWriteKeepsPermissionsOfTheFileItReplaces)
{
    TempDir dir;
    writeFile(dir / "act.txt", "old");
    fs::permissions(dir / "act.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomic(dir / "act.txt", "new");
    EXPECT_EQ(readFile(dir / "act.txt"), "new");
    EXPECT_EQ(fs::status(dir / "act.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_THROW(writeFileAtomic(dir / "missing" / "act.txt", "x"), std::runtime_error);
}

TEST(Account, DomainComesFromTheLoginNameOrTheEnvironment)
{
    struct Case {
        const char* login;
        const char* userDomain;
        const char* name;
        const char* domain;
    };
    const Case cases[] = {
        {"OMS\\ivanov", "", "ivanov", "OMS"},     // winbind
        {"ivanov@oms", "", "ivanov", "oms"},      // sssd
        {"ivanov@OMS.LOCAL", "", "ivanov", "OMS"},
        {"ivanov", "OMS", "ivanov", "OMS"},       // USERDOMAIN of a domain login
        {"ivanov", "", "ivanov", ""},             // a local account has none
        {"FUND\\oms", "OMS", "oms", "FUND"},      // the login name wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const Account a = accountFromLogin(c.login, c.userDomain);
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.domain, c.domain);
    }
}

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    void set(const char* value)
    {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(Account, TheDomainFollowsUserDomainForALocalLogin)
{
    ScopedEnv domain("USERDOMAIN", nullptr);
    const auto account = getTokenAccount();
    ASSERT_TRUE(account.has_value());
    if (!account->domain.empty())
        GTEST_SKIP() << "the test runs under a domain account";
    EXPECT_FALSE(isDomainUser("CORP"));
    domain.set(" corp ");
    EXPECT_TRUE(isDomainUser("CORP"));
    domain.set("CORPX");
    EXPECT_FALSE(isDomainUser("CORP"));
    EXPECT_FALSE(computerName().empty());
}

TEST(Process, RunsWithAnArgumentVectorAndNoShell)
{
    TempDir dir;
    const std::string odd = (dir / "a b;$HOME'x'.txt").string();
    EXPECT_EQ(runProgram("/usr/bin/touch", {odd}), 0);
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(runProgram("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(runProgram(dir / "no-such-program", {}), -1);
}

TEST(Process, FindsTheArchiverFromTheSettingOrOnPath)
{
    TempDir dir;
    const auto rar = dir / "rar";
    writeFile(rar, "#!/bin/sh\n");
    fs::permissions(rar, fs::perms::owner_all);

    // A configured command in the registry's form gives the bare program path.
    EXPECT_EQ(findOpenCommand("rar", "\"" + rar.string() + "\" \"%1\""), rar.string());
    EXPECT_EQ(findOpenCommand("rar", rar.string() + " a %1"), "");  // not a program path once cut at "%"
    EXPECT_EQ(findOpenCommand("rar", (dir / "missing").string()), "");

    ScopedEnv path("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str());
    EXPECT_EQ(findOpenCommand("rar"), rar.string());
    EXPECT_EQ(findOpenCommand("rar", "rar"), rar.string());
    EXPECT_EQ(findOpenCommand("txt"), "");  // no file associations
    path.set("/nonexistent");
    EXPECT_EQ(findOpenCommand("rar"), "");
}

TEST(Executable, KnowsItsPathAndDate)
{
    const auto exe = executablePath();
    ASSERT_TRUE(fs::exists(exe));
    EXPECT_EQ(exe.filename(), "test_os");
    const auto date = exeFileDate();
    EXPECT_GT(date.days(), quorin::DateTime::fromDate(2020, 1, 1).days());
    EXPECT_LE(date.days(), quorin::DateTime::now().days() + 1.0 / 24);
    EXPECT_FALSE(fileModificationTime("/no/such/file").has_value());
}

namespace {

void otherHandler(int) {}

} // namespace

TEST(TerminationSignals, ArriveOnThePipeAndComeBackWhereALibraryReplacedThem)
{
    const int pipe = catchTerminationSignals();
    EXPECT_FALSE(terminationRequested());

    // A library puts its own handler in place, as the database engine does.
    struct sigaction other {};
    other.sa_handler = otherHandler;
    ::sigaction(SIGTERM, &other, nullptr);
    keepTerminationSignals();

    // Sent to the process, as a desktop sends it; the thread that takes it
    // answers at once.
    ::kill(::getpid(), SIGTERM);
    char byte = 0;
    pollfd p{pipe, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(::read(pipe, &byte, 1), 1);
    EXPECT_TRUE(terminationRequested());
    // No thread of the program is interrupted by it.
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_TRUE(sigismember(&blocked, SIGTERM));
    EXPECT_TRUE(sigismember(&blocked, SIGINT));
    releaseTerminationSignals();
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A program held where it cannot see the request (inside a driver, waiting
// on a server) is ended as the signal ends a program by default, within a few
// seconds; one that sees it has its time to end in order, within a bound.
TEST(TerminationSignals, AProgramThatCannotEndInOrderEndsAsTheSignalEndsIt)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* how;
        int signal;
        int status;
        std::chrono::seconds earliest, latest; // after the signal; the margin is for a loaded machine
    };
    const Case cases[] = {
        {"unseen", SIGTERM, 128 + SIGTERM, 4s, 15s},
        {"seen-ends", SIGTERM, 0, 7s, 20s},
        {"seen-hangs", SIGINT, 128 + SIGINT, 29s, 45s},
    };
    TempDir dir;
    std::vector<std::unique_ptr<quorin::test::BackgroundProgram>> children;
    for (const auto& c : cases) {
        children.push_back(std::make_unique<quorin::test::BackgroundProgram>(
            std::vector<std::string>{QUORIN_TERMINATION_CHILD, c.how}, dir.path(), std::vector<std::string>{},
            dir / (std::string(c.how) + ".log")));
        const fs::path log = dir / (std::string(c.how) + ".log");
        const bool ready = quorin::test::waitFor([&] { return fs::exists(log) && readFile(log) == "ready\n"; }, 60s);
        ASSERT_TRUE(ready) << c.how;
    }
    // All at once, so that the waits overlap.
    const auto sent = Clock::now();
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->signal(cases[i].signal);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.how);
        const auto status = children[i]->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(
            c.latest - (Clock::now() - sent)));
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, c.status);
        EXPECT_GE(Clock::now() - sent, c.earliest);
    }
}
