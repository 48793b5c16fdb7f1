#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The fixed-width tables of the act: each cell right-aligned in its width and
// followed by "|", rows framed by lines of "-". Widths count characters.
namespace quorin::common {

// The text with blanks before it up to `width` characters; a longer text whole.
std::string rightAligned(std::string_view text, std::size_t width);

struct ActCell {
    std::string_view text;
    std::size_t width;
};

// "|" and every cell right-aligned in its width and followed by "|".
std::string actTableRow(std::initializer_list<ActCell> cells);

// A line of `width` "-".
inline std::string actRuler(std::size_t width) { return std::string(width, '-'); }

} // namespace quorin::common
