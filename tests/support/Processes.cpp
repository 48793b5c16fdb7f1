/*
 * Starts helper programs for tests and looks in /proc for what still runs. A BackgroundProgram
 * owns one child from its constructor until the child is reaped, either by waitForExit() or by the
 * destructor, which kills it first; reaped_ records which of the two it was. The two search
 * functions keep no state: each call walks /proc afresh and gives a picture of that moment.
 */
#include "Processes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorin::test {

bool processGroupAlive(int group)
{
    // Signal 0 delivers nothing and just tests whether the group exists; EPERM means that it does
    // but may not be signalled. A group of 0 would address the caller's own.
    if (group <= 0 || (::kill(-group, 0) != 0 && errno != EPERM))
        return false;
    // Members that are dead but not yet reaped (by init, for orphans) do not
    // count.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // The program name stands in parentheses and may hold spaces and parentheses itself, so
        // the fields are counted from the last one: "12 (a) b) S 1 12" gives state S, parent 1,
        // group 12.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        fields >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

bool anyProcessMentions(const std::string& text)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that goes meanwhile fails the read (ESRCH); inserting the
        // buffer takes that as the end rather than throwing it.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string cmdline = read.str();
        // The calling process is left out, since its own arguments may hold the text. Arguments in
        // cmdline are separated by zero bytes, so a text that spans two of them with a space is
        // not found.
        if (cmdline.find(text) != std::string::npos && std::stoi(name) != ::getpid())
            return true;
    }
    return false;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                     const std::vector<std::string>& environment, const std::filesystem::path& output)
{
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e); // the additions come first and win
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into the strings of variables, which must not grow or change from here until the
    // spawn.
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they were added: a relative output path is
    // therefore resolved inside folder, and stderr joins stdout after that has become the file.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
}

BackgroundProgram::~BackgroundProgram()
{
    // A child that has ended but was not reaped keeps its pid, so the signal cannot reach a
    // stranger.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void BackgroundProgram::signal(int number) const
{
    ::kill(pid_, number);
}

std::optional<int> BackgroundProgram::waitForExit(std::chrono::milliseconds timeout)
{
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended)
        return std::nullopt;
    reaped_ = true;
    // A program killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace quorin::test
