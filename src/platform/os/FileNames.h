#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// File names as Windows sees them: the packages come from Windows, where
// STACION.DBF and stacion.dbf are one file.
namespace quorin::os {

// The file called `name` (UTF-8) in `folder`, its name compared without regard
// to the case of Latin and Cyrillic letters. An exact match wins; among several
// names that differ only in case the first in byte order is taken. Folders do
// not match. nullopt when the folder has no such file or cannot be read.
std::optional<std::filesystem::path> findFileCaseInsensitive(const std::filesystem::path& folder,
                                                             std::string_view name);

} // namespace quorin::os
