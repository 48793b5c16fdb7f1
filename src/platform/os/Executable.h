#pragma once

#include "platform/core/DateTime.h"

#include <filesystem>
#include <optional>

namespace quorin::os {

// Full path of the running program's executable; empty when it cannot be read.
std::filesystem::path executablePath();

// Local modification date and time of a file; nullopt when it has none to give.
std::optional<DateTime> fileModificationTime(const std::filesystem::path& path);

// Modification date and time of the running executable (the date shown with
// the program's version); day 0 when it cannot be read.
DateTime exeFileDate();

} // namespace quorin::os
