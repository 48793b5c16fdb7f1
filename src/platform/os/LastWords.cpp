/*
 * Keeps one note, a file name and bytes, in globals behind a mutex: LastWords sets it and clears
 * it when destroyed, and writeLastWords appends it to the file.
 */
#include "platform/os/LastWords.h"

#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quorin::os {

namespace {

std::timed_mutex guard;
std::string notedFile; // empty: no note
std::string notedBytes;

} // namespace

LastWords::LastWords(std::filesystem::path file, std::string bytes)
{
    if (file.empty())
        return;
    const std::lock_guard lock(guard);
    notedFile = file.string();
    notedBytes = std::move(bytes);
    // Only an object that set a note clears it, so one made with an empty path leaves another's
    // alone.
    noted_ = true;
}

LastWords::~LastWords()
{
    if (!noted_)
        return;
    const std::lock_guard lock(guard);
    notedFile.clear();
    notedBytes.clear();
}

void writeLastWords() noexcept
{
    // The program's thread holds the lock only to set or clear the note.
    std::unique_lock lock(guard, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(200)) || notedFile.empty())
        return;
    // No O_CREAT, so a missing file is not created.
    const int fd = ::open(notedFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t written = 0;
    // write may take only part of the bytes; the loop goes on from there.
    while (written < notedBytes.size()) {
        const ssize_t n = ::write(fd, notedBytes.data() + written, notedBytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace quorin::os
