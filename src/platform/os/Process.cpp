/*
 * Starts an external program and waits for its exit code, and turns a name or a configured command
 * line into the path of an executable file. findOpenCommand reduces the command to its program
 * part and passes it to findOnPath, which gives an empty path when nothing fits.
 */
#include "platform/os/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

bool isExecutableFile(const fs::path& path)
{
    struct stat st{};
    // Folders usually carry the execute permission too, so the check for a regular file is needed.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program part of a command line such as "\"/opt/rar/rar\" \"%1\"".
std::string programOfCommand(std::string_view command)
{
    // For "/opt/rar/rar" "%1", both in quotes, the cut at "%" leaves an opening quote at the end.
    // That quote goes first, then the loop removes the blank and the program's closing quote,
    // leaving /opt/rar/rar.
    command = command.substr(0, command.find('%'));
    if (!command.empty() && command.front() == '"')
        command.remove_prefix(1);
    if (!command.empty() && command.back() == '"')
        command.remove_suffix(1);
    while (!command.empty() && (command.back() == ' ' || command.back() == '"'))
        command.remove_suffix(1);
    return std::string(command);
}

} // namespace

int runProgram(const fs::path& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argvText;
    argvText.reserve(args.size() + 1);
    argvText.push_back(program.string());
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argvText, so it must be complete before they are taken and outlive
    // the spawn.
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The program takes the termination signals, which this one blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait; giving up then would leave the child unreaped and
    // its exit code lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path findOnPath(std::string_view name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string_view::npos)
        return isExecutableFile(fs::path(name)) ? fs::path(name) : fs::path();
    const char* env = std::getenv("PATH");
    // The fallback serves an unset PATH only. One set to an empty string is a single empty entry,
    // the current folder.
    std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = path.find(':');
        const std::string_view folder = path.substr(0, colon);
        // An empty entry means the current folder.
        const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
        if (isExecutableFile(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        path.remove_prefix(colon + 1);
    }
}

std::string findOpenCommand(std::string_view ext, std::string_view configuredCommand)
{
    // A configured command that names no executable gives an empty result; the search for rar does
    // not step in.
    if (!configuredCommand.empty())
        return findOnPath(programOfCommand(configuredCommand)).string();
    if (ext == "rar")
        return findOnPath("rar").string();
    return {};
}

} // namespace quorin::os
