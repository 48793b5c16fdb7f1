/*
 * Starts LibreOffice under a small watcher process and clears away its processes and temporary
 * files afterwards. The constructor makes a private folder, writes the profile into it and forks
 * twice, so that this program is the parent of the watcher and the watcher the parent of soffice,
 * the last two sharing one process group. The watcher reads a pipe whose write end stays here, so
 * the end of this program reaches it as a hangup. stop() kills the group, reaps the watcher and
 * removes the folder, in that order. Leftovers of dead runs are recognised by the process id in
 * the private folder's name.
 */
#include "platform/office/OfficeProcess.h"

#include "platform/office/FileUrl.h"
#include "platform/office/OfficeError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorin::office::detail {

namespace fs = std::filesystem;

namespace {

#ifndef QUORIN_LIBREOFFICE_PROGRAM_DIR
#define QUORIN_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

// Folder names have the form prefix, process id, dash, random suffix. createWorkDir() writes this
// form and workDirOwner() parses it, also out of lock files, so a change here must suit both.
const char* const workDirPrefix = "quorin-office-";

// Settings of the private profile. The product version far ahead makes the
// first start skip its upgrade work (a graphics self-test of several seconds);
// macros are switched off as a second guard behind the load arguments; no
// autosave or recovery data is written; links to other files are never
// updated; pasting over filled cells does not ask.
const char* const profileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.0</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Input"><prop oor:name="ReplaceCellsWarning" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

// The error_code overload makes a missing or unreadable path count as "no" instead of throwing.
bool isExecutableFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry traditionally means the current directory; it is skipped, so a
        // program lying there is not picked up by accident.
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

std::string randomSuffix()
{
    // The engine is shared by all threads and changes with each draw, hence the lock.
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    // The modulus leaves out the terminating zero of the array: 37 bytes give indexes 0 to 35.
    for (int i = 0; i < 10; ++i)
        suffix += letters[engine() % (sizeof letters - 1)];
    return suffix;
}

bool processAlive(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // belongs to another user, so it counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The process id in a private folder's name, or 0.
pid_t workDirOwner(std::string_view name)
{
    if (name.rfind(workDirPrefix, 0) != 0)
        return 0;
    // atol stops at the first character that is not a digit: "quorin-office-4242-ab12" gives 4242,
    // and the same holds when a longer path follows. Without leading digits the result is 0, which
    // callers treat as no owner.
    return static_cast<pid_t>(std::atol(std::string(name.substr(std::strlen(workDirPrefix))).c_str()));
}

// Folders left by a program that was killed before it could remove them.
void removeStaleWorkDirs(const fs::path& tempDir)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(workDirPrefix, 0) != 0)
            continue;
        const pid_t owner = workDirOwner(name);
        struct stat info {};
        // A folder goes only if its owner is dead and it is a real directory of this user. The own
        // process id is skipped because another office of this program may be using its folder
        // right now. lstat does not follow symbolic links, so a link with a matching name is left
        // alone.
        if (owner <= 0 || owner == ::getpid() || processAlive(owner) || ::lstat(entry.path().c_str(), &info) != 0 ||
            info.st_uid != ::getuid() || !S_ISDIR(info.st_mode))
            continue;
        fs::remove_all(entry.path(), ec);
    }
}

fs::path createWorkDir()
{
    std::error_code ec;
    fs::path tempDir = fs::temp_directory_path(ec);
    if (ec)
        tempDir = "/tmp";
    removeStaleWorkDirs(tempDir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir =
            tempDir / (workDirPrefix + std::to_string(::getpid()) + "-" + randomSuffix());
        // mkdir both tests and claims the name in one step, and fails if it is taken. Mode 0700
        // keeps other users out of the profile and the log. Only a name clash is worth another
        // attempt; any other error would repeat.
        if (::mkdir(dir.c_str(), 0700) == 0)
            return dir;
        if (errno != EEXIST)
            break;
    }
    throw OfficeUnavailable("Не удалось создать временную папку для LibreOffice в " + tempDir.string());
}

void writeProfile(const fs::path& profile)
{
    fs::create_directories(profile / "user");
    std::ofstream out(profile / "user" / "registrymodifications.xcu", std::ios::binary | std::ios::trunc);
    out << profileSettings;
    // The flush brings out write errors such as a full disk while they can still be reported; a
    // file that failed to open leaves the stream failed and ends here too.
    if (!out.flush())
        throw OfficeUnavailable("Не удалось подготовить профиль LibreOffice в " + profile.string());
}

// The office's environment: ours, with the locale pinned so that numbers and
// dates do not depend on the user's settings, and its temporary files kept in
// the private folder, which goes with the process however it ends.
std::vector<std::string> officeEnvironment(const fs::path& tempDir)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // Inherited values are dropped before the new ones are added, since with duplicates a
        // lookup may find the old one first. "LANG=" does not match LANGUAGE, which needs its own
        // test, while "LC_" covers the whole family.
        if (entry.rfind("LANG=", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
            entry.rfind("TMPDIR=", 0) == 0)
            continue;
        env.emplace_back(entry);
    }
    env.emplace_back("LANG=C.UTF-8");
    env.emplace_back("LC_ALL=C.UTF-8");
    env.emplace_back("TMPDIR=" + tempDir.string());
    return env;
}

// Builds the null-terminated array that exec expects. The pointers lead into the given strings, so
// the vector must stay alive and unchanged until the exec.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Groups still running, killed at the program's normal end too; the watcher
// covers every other end.
std::mutex liveMutex;
std::vector<pid_t> liveGroups;

void killLiveGroups()
{
    std::lock_guard lock(liveMutex);
    // A negative id addresses the whole process group, so the watcher and the office go together.
    for (const pid_t group : liveGroups)
        ::kill(-group, SIGKILL);
    liveGroups.clear();
}

void registerGroup(pid_t group)
{
    static std::once_flag once;
    // Registered once, however many offices are started. Exit handlers run in reverse order, so
    // with the first office started from main the list still exists when the handler runs.
    std::call_once(once, [] { std::atexit(killLiveGroups); });
    std::lock_guard lock(liveMutex);
    liveGroups.push_back(group);
}

void unregisterGroup(pid_t group)
{
    std::lock_guard lock(liveMutex);
    liveGroups.erase(std::remove(liveGroups.begin(), liveGroups.end(), group), liveGroups.end());
}

// In a child after fork: the program blocks its termination signals in every
// thread (a thread of its own takes them); the programs it starts take them
// as they expect.
void unblockSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs in the forked watcher: only async-signal-safe calls from here on.
[[noreturn]] void watch(pid_t office, int parentPipe)
{
    for (;;) {
        pollfd p{parentPipe, POLLIN, 0};
        // Nothing is ever written to the pipe, so a ready descriptor means that its write end was
        // closed. The timeout of 100 ms is also the pace at which the office's own end is noticed.
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0)
            ::kill(0, SIGKILL); // the program is gone: the whole group goes, the watcher too
        int status = 0;
        // Passes the office's result on as the watcher's own, with signals in shell style: an
        // office ended by signal 11 gives 139. exitStatus() then reads it from the watcher.
        if (::waitpid(office, &status, WNOHANG) == office)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

} // namespace

fs::path findSoffice(const fs::path& requested)
{
    if (!requested.empty()) {
        // "soffice" has no parent path and is looked up on PATH; "./soffice" or a full path is
        // tested as it stands. A requested program that is not found is an error, with no fallback
        // to another installation.
        if (requested.has_parent_path()) {
            if (isExecutableFile(requested))
                return requested;
        } else if (auto found = findOnPath(requested.string()); !found.empty()) {
            return found;
        }
        throw OfficeUnavailable("LibreOffice не найден: нет программы " + requested.string());
    }
    const fs::path own = fs::path(QUORIN_LIBREOFFICE_PROGRAM_DIR) / "soffice";
    if (isExecutableFile(own))
        return own;
    for (const char* name : {"soffice", "libreoffice"})
        if (auto found = findOnPath(name); !found.empty())
            return found;
    throw OfficeUnavailable("LibreOffice не найден: нет программы soffice");
}

void removeStaleOwnLock(const fs::path& document)
{
    // For /data/book.xls the lock is /data/.~lock.book.xls#.
    const fs::path lock = document.parent_path() / (".~lock." + document.filename().string() + "#");
    std::ifstream in(lock, std::ios::binary);
    std::string text;
    if (!in || !std::getline(in, text))
        return;
    // user,host,host,time,profile URL;
    const auto marker = "/" + std::string(workDirPrefix);
    // The marker starts with a slash so that it matches only at the start of a folder name in the
    // profile URL; at + 1 then skips that slash. A lock without the marker comes from some other
    // office and stays.
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return;
    const pid_t owner = workDirOwner(std::string_view(text).substr(at + 1));
    if (owner <= 0 || owner == ::getpid() || processAlive(owner))
        return;
    std::error_code ec;
    fs::remove(lock, ec);
}

OfficeProcess::OfficeProcess(const fs::path& soffice)
{
    workDir_ = createWorkDir();
    try {
        writeProfile(workDir_ / "profile");
        fs::create_directories(workDir_ / "tmp");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the folder has to be
        // removed by hand here and again after a failed fork.
        std::error_code ec;
        fs::remove_all(workDir_, ec);
        throw;
    }
    pipeName_ = "quorin_office_" + std::to_string(::getpid()) + "_" + randomSuffix();

    // Everything the children need is prepared before the fork.
    std::vector<std::string> args = {soffice.string(),
                                     "--headless",
                                     "--invisible",
                                     "--nologo",
                                     "--nodefault",
                                     "--norestore",
                                     "--nolockcheck",
                                     "-env:UserInstallation=" + fileUrl(workDir_ / "profile"),
                                     "--accept=pipe,name=" + pipeName_ + ";urp;"};
    std::vector<std::string> env = officeEnvironment(workDir_ / "tmp");
    auto argv = pointers(args);
    auto envp = pointers(env);

    // Close-on-exec matters most for the pipe: another program started meanwhile would otherwise
    // inherit the write end and keep it open after this program ends, and the watcher would not
    // notice. The copies made by dup2 lack the flag and survive the exec.
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log = ::open((workDir_ / "soffice.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int parentPipe[2] = {-1, -1};
    const bool ready = devNull >= 0 && log >= 0 && ::pipe2(parentPipe, O_CLOEXEC) == 0;
    const pid_t pid = ready ? ::fork() : -1;
    if (pid == 0) {
        unblockSignals();
        ::setpgid(0, 0);
        ::dup2(devNull, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::dup2(parentPipe[0], 3);
        // Nothing else of this program stays open in the watcher or the office.
        ::close_range(4, ~0U, 0);
        const pid_t watcher = ::getpid();
        const pid_t office = ::fork();
        if (office == 0) {
            ::close(3);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The watcher may have died before prctl took effect, and then no death signal would
            // come. A changed parent id reveals this.
            if (::getppid() != watcher)
                ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (office < 0)
            ::_exit(126);
        watch(office, 3);
    }
    // Saved at once, because the close calls below may overwrite errno.
    const int forkErrno = errno;
    if (devNull >= 0)
        ::close(devNull);
    if (log >= 0)
        ::close(log);
    if (parentPipe[0] >= 0)
        ::close(parentPipe[0]);
    if (pid < 0) {
        if (parentPipe[1] >= 0)
            ::close(parentPipe[1]);
        std::error_code ec;
        fs::remove_all(workDir_, ec);
        throw OfficeUnavailable(std::string("Не удалось запустить LibreOffice: ") + std::strerror(forkErrno));
    }
    // Set here too, so that the group exists before anyone signals it.
    ::setpgid(pid, pid);
    group_ = pid;
    // Must stay open as long as the office is to live: closing it makes the watcher kill the
    // group.
    watchPipe_ = parentPipe[1];
    registerGroup(group_);
}

OfficeProcess::~OfficeProcess()
{
    stop(std::chrono::milliseconds(0));
}

std::optional<int> OfficeProcess::exitStatus() const
{
    // After reaping, the id may belong to a stranger and is not queried again. The -1 still counts
    // as a value, so callers see an ended office.
    if (reaped_)
        return -1;
    siginfo_t info{};
    // WNOWAIT keeps the watcher a zombie, so its group id cannot be reused
    // before the group is killed.
    if (::waitid(P_PID, static_cast<id_t>(group_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return std::nullopt;
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

void OfficeProcess::stop(std::chrono::milliseconds grace) noexcept
{
    if (!reaped_ && group_ > 0) {
        // With a grace of 0, as from the destructor, the status is checked once and the kill
        // follows at once.
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (!exitStatus() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(-group_, SIGKILL);
        if (watchPipe_ >= 0)
            ::close(watchPipe_);
        watchPipe_ = -1;
        int status = 0;
        // Only this wait releases the group id, which is why it comes after the kill.
        while (::waitpid(group_, &status, 0) < 0 && errno == EINTR) {
        }
        unregisterGroup(group_);
        reaped_ = true;
    }
    if (!workDir_.empty()) {
        std::error_code ec;
        fs::remove_all(workDir_, ec);
        // An empty path marks the folder as removed, so a second stop() does nothing.
        workDir_.clear();
    }
}

// Works only before stop(), which deletes the log. A log of 1000 bytes comes back as "..." and its
// last 400.
std::string OfficeProcess::outputTail() const
{
    std::ifstream in(workDir_ / "soffice.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    constexpr std::size_t limit = 400;
    if (text.size() > limit)
        text = "..." + text.substr(text.size() - limit);
    return text;
}

// Forks twice: the child exits at once and is reaped here, while the grandchild runs on in a
// session of its own, leaving no zombie to collect.
void launchDetached(const fs::path& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argvTexts{program.string()};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    auto argv = pointers(argvTexts);

    // The grandchild reports a failed exec through this pipe; it closes on
    // its own when the exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw OfficeUnavailable("Не удалось запустить " + program.string() + ": " + std::strerror(errno));
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        unblockSignals();
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::dup2(report[1], 3);
            ::close_range(4, ~0U, 0);
            ::fcntl(3, F_SETFD, FD_CLOEXEC);
            ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] auto written = ::write(3, &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    const int forkErrno = errno;
    ::close(report[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (child < 0) {
        ::close(report[0]);
        throw OfficeUnavailable("Не удалось запустить " + program.string() + ": " + std::strerror(forkErrno));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    // Blocks until the last write end is closed. A successful exec closes it and read gives 0; a
    // failed one delivers the full errno value first.
    while ((got = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof execError))
        throw OfficeUnavailable("Не удалось запустить " + program.string() + ": " + std::strerror(execError));
    // Covers a failed second fork, where the child exits with 1 and nothing is written to the
    // pipe.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw OfficeUnavailable("Не удалось запустить " + program.string());
}

} // namespace quorin::office::detail
