/*
 * Helpers for UTF-8 text: trimming, reversing, cutting out a marked part, replacing, and parsing
 * numbers. Where a position or a count must mean a character, the text is first split into views
 * of one UTF-8 sequence each. The rest works on bytes, which suits UTF-8 because no character's
 * bytes occur inside another's. No state is kept between calls.
 */
#include "shell/common/TextUtils.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace quorin::shell {
namespace {

// Length of the UTF-8 sequence starting at s[i]; 1 for a stray or truncated byte.
size_t sequenceLength(std::string_view s, size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The bytes 0xC0, 0xC1 and those above 0xF4 never begin valid UTF-8, so they get length 1, as
    // continuation bytes do.
    size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    if (i + len > s.size())
        return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return len;
}

// The views point into s, whose text must outlive them. Each step takes at least one byte, so
// malformed input still ends and loses nothing.
std::vector<std::string_view> characters(std::string_view s)
{
    std::vector<std::string_view> chars;
    for (size_t i = 0; i < s.size();) {
        const size_t len = sequenceLength(s, i);
        chars.push_back(s.substr(i, len));
        i += len;
    }
    return chars;
}

bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

size_t characterCount(std::string_view text) { return characters(text).size(); }

std::string trimText(std::string_view text)
{
    // Characters of code 32 or less are single bytes in UTF-8.
    while (!text.empty() && isControlOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControlOrBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string reverseText(std::string_view text)
{
    // Needs a name of its own: chars holds views into it.
    const std::string trimmed = trimText(text);
    const auto chars = characters(trimmed);
    std::string out;
    out.reserve(trimmed.size());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out.append(*it);
    return out;
}

// Both searches run from the end: with marker "N:" and delimiter ";", "N:12;34;56" leaves the tail
// "12;34;56" and gives "12;34".
std::string extractMarked(std::string_view source, std::string_view marker, std::string_view delimiter)
{
    const std::string s = trimText(source);
    const std::string m = trimText(marker);
    const std::string d = trimText(delimiter);
    if (m.empty())
        return {};
    const size_t at = s.rfind(m);
    if (at == std::string::npos)
        return {};
    const std::string tail = s.substr(at + m.size());
    if (d.empty())
        return tail;
    const size_t cut = tail.rfind(d);
    return cut == std::string::npos ? tail : tail.substr(0, cut);
}

std::string assignText(std::string_view text) { return std::string(text); }

bool isDigitChar(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string digitsOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (isDigitChar(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern would match at pos without moving it, and the loop would not end.
    if (pattern.empty())
        return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t found = text.find(pattern, pos);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(pos, found - pos));
        out.append(replacement);
        // Goes on behind the match in the source, so a replacement that contains the pattern is
        // not replaced again.
        pos = found + pattern.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string listSeparators(std::string_view text)
{
    std::string out;
    if (text.empty())
        return out;
    // A point counts only when the first one opens or ends the text: ".5" and "5." list it, "1.5"
    // does not.
    const size_t firstPoint = text.find('.');
    if (firstPoint == 0 || firstPoint == text.size() - 1)
        out += '.';
    for (char c : std::string_view(",:;_\\"))
        if (text.find(c) != std::string_view::npos)
            out += c;
    return out;
}

bool isEnpNumber(std::string_view text)
{
    if (trimText(text).empty())
        return false;
    const auto chars = characters(text);
    // Blanks around the text count towards the 16; the size test also guards chars[2].
    return chars.size() == 16 && chars[2] != "0";
}

int strToInt(std::string_view text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    // from_chars takes a minus sign but no leading blank or plus, and stops at "a" in "12a", so
    // ptr must reach the end. Overflow comes back in ec.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + std::string(text) + "' не является целым числом");
    return value;
}

} // namespace quorin::shell
