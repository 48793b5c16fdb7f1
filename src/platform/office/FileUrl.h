#pragma once

#include <filesystem>
#include <string>

namespace quorin::office::detail {

// "file:///..." for a local path, made absolute, with every byte outside the
// unreserved set and "/" percent-encoded (UTF-8 names, blanks, "#").
std::string fileUrl(const std::filesystem::path& path);

} // namespace quorin::office::detail
