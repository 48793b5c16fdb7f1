#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File names as Windows sees them: the packages come from Windows, where
// STACION.DBF and stacion.dbf are one file.
namespace quorin::os {

// The file called `name` (UTF-8) in `folder`, its name compared without regard
// to the case of Latin and Cyrillic letters. An exact match wins; among several
// names that differ only in case the first in byte order is taken. Folders do
// not match. nullopt when the folder has no such file or cannot be read.
std::optional<std::filesystem::path> findFileCaseInsensitive(const std::filesystem::path& folder,
                                                             std::string_view name);
// The same for a subfolder: only folders match.
std::optional<std::filesystem::path> findFolderCaseInsensitive(const std::filesystem::path& folder,
                                                               std::string_view name);

// Whether the name (UTF-8) fits a Windows file mask: "?" stands for one
// character, "*" for any run of characters (none too); letters are compared
// without regard to case.
bool matchesMask(std::string_view name, std::string_view mask);

// The files of `folder` (links to files among them) whose names fit the
// mask, in name order: without regard to case, then byte by byte. Empty when
// the folder cannot be read.
std::vector<std::filesystem::path> findFilesByMask(const std::filesystem::path& folder, std::string_view mask);

// `target` when no file has that name, else the first of "name_1.ext",
// "name_2.ext"... beside it that none has.
std::filesystem::path freeFileName(const std::filesystem::path& target);

} // namespace quorin::os
