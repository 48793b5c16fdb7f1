#pragma once

#include <filesystem>
#include <string_view>

namespace quorin::dbf {

// Opens the table `tableName` of the folder (name matched without regard to
// case, ".dbf" added when it has no extension), removes its records marked
// deleted for good and closes it. Throws DbfError; on failure the file stays
// as it was.
void packDbf(const std::filesystem::path& folder, std::string_view tableName);

} // namespace quorin::dbf
