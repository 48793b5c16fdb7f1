#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorin::office::detail {

// The soffice program to run: the one asked for (a path, or a bare name looked
// up on PATH), else LibreOffice's own, else soffice or libreoffice on PATH.
// Throws OfficeUnavailable when there is none.
std::filesystem::path findSoffice(const std::filesystem::path& requested);

// One hidden office process with a private profile, listening on a pipe of
// its own. It runs in a process group of its own under a small watcher that
// kills the whole group as soon as this program ends in any way (the watcher
// sees a pipe close; a parent-death signal would fire when the starting thread
// ends, not the program). Destroying the object kills the group as well.
class OfficeProcess {
public:
    explicit OfficeProcess(const std::filesystem::path& soffice);
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // The pipe the office accepts UNO connections on.
    const std::string& pipeName() const { return pipeName_; }
    // The process group of the office (the watcher's process id).
    pid_t processGroup() const { return group_; }
    // A private folder removed with the process (the profile lives in it).
    const std::filesystem::path& workDir() const { return workDir_; }

    // The exit status when the office has already ended, without waiting.
    std::optional<int> exitStatus() const;
    // Waits up to `grace` for the office to end by itself, then kills whatever
    // is left of its process group and removes the private folder.
    void stop(std::chrono::milliseconds grace) noexcept;
    // The last lines the office wrote to its output, for error messages.
    std::string outputTail() const;

private:
    std::filesystem::path workDir_;
    std::string pipeName_;
    pid_t group_ = -1;
    int watchPipe_ = -1;
    bool reaped_ = false;
};

// An office of this program that was killed with a workbook open leaves the
// workbook's lock file behind, and the next run could not open it for
// writing. Removes such a lock (it names the private profile of a process
// that no longer exists); locks of anybody else stay.
void removeStaleOwnLock(const std::filesystem::path& document);

// Starts a program that outlives this one (a visible office for the user),
// with the arguments as given, no shell, and the user's own environment.
// Throws OfficeUnavailable when the program cannot be started.
void launchDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace quorin::office::detail
