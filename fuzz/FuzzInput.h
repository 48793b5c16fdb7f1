#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// What the fuzz targets share: the readers take files, so each input is
// written to a file in a folder of the process's own.
namespace quorin::fuzz {

// A folder of this process under the temporary folder, made on first use and
// removed when the process ends normally.
const std::filesystem::path& scratchFolder();

// An empty folder `name` in the scratch folder (emptied when it exists).
std::filesystem::path freshFolder(std::string_view name);

// Writes the input as the file `name` of `folder`, replacing it.
std::filesystem::path writeInput(const std::filesystem::path& folder, std::string_view name, const std::uint8_t* data,
                                 std::size_t size);

} // namespace quorin::fuzz
