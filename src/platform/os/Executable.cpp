/*
 * Dates the running program by passing executablePath() to fileModificationTime(): an unreadable
 * /proc link becomes an empty path, then nullopt, and in the end a default DateTime.
 */
#include "platform/os/Executable.h"

#include <ctime>
#include <stdexcept>
#include <sys/stat.h>

namespace quorin::os {

std::filesystem::path executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::optional<DateTime> fileModificationTime(const std::filesystem::path& path)
{
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return std::nullopt;
    std::tm local{};
    if (!localtime_r(&st.st_mtim.tv_sec, &local))
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2. Nanoseconds
    // are cut to whole milliseconds: 1999999 gives 1.
    try {
        // A leap second reads as the last second of its minute.
        return DateTime::fromDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                                      static_cast<int>(st.st_mtim.tv_nsec / 1000000));
    } catch (const std::invalid_argument&) {
        return std::nullopt; // a year outside 1..9999
    }
}

DateTime exeFileDate()
{
    return fileModificationTime(executablePath()).value_or(DateTime());
}

} // namespace quorin::os
