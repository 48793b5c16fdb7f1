/*
 * Trims texts at both ends without copying, so the result is a view into the caller's text and
 * must not outlive it.
 */
#include "platform/text/Trim.h"

namespace quorin::text {
namespace {

// Without the cast, a signed char would make UTF-8 bytes negative and trim them as blanks.
bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isControlOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControlOrBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trimmed(std::string_view text, std::string_view characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

} // namespace quorin::text
