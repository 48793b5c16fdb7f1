#pragma once

#include <string_view>

namespace quorin::text {

// The text without the characters of code 32 or below at both ends: blanks,
// tabs, line ends, NUL. (In UTF-8 these are single bytes.)
std::string_view trimmed(std::string_view text);

// The text without any of `characters` (single bytes) at both ends.
std::string_view trimmed(std::string_view text, std::string_view characters);

} // namespace quorin::text
