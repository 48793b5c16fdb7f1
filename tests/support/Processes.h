#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

// Whether any process still runs (is not a zombie) in the group, or has the
// text in its command line.
bool processGroupAlive(int group);
bool anyProcessMentions(const std::string& text);

// A program started in the background, in a folder of its own choosing, with
// variables added to the environment (NAME=value); its output goes to a file
// of the test's. Whatever still runs when the object goes is killed.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const std::vector<std::string>& environment, const std::filesystem::path& output);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    int pid() const { return pid_; }
    void signal(int number) const;
    // The exit status once it has ended (128 + the signal when a signal
    // ended it); nullopt when it still runs after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    bool reaped_ = false;
};

// Waits up to the timeout for the condition; true when it held.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace quorin::test
