/*
 * Cuts, searches and converts short texts and keeps no state: each function reads its arguments
 * and returns a value of its own. Trimming goes through trimText, on which the row reader, the
 * reversal, the marker search and the policy-number check rest. Searches for separators and digits
 * scan bytes, which works in UTF-8 because an ASCII byte never occurs inside a longer character;
 * the reversal and the policy-number length split the text into characters first. Number parsing
 * reports unusable text by an exception.
 */
#include "common/TextUtils.h"

#include "platform/db/Row.h"
#include "platform/text/Trim.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace quorin::common {

std::string trimText(std::string_view text) { return std::string(quorin::text::trimmed(text)); }

std::string trimmedText(const db::Row& row, std::string_view column) { return trimText(row[column].textOr("")); }

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        // CR LF is stepped over as one line end, or "a\r\nb" would give an empty line between. The
        // bound is tested first because a CR may be the last byte.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string reverseText(std::string_view text)
{
    const std::string trimmed = trimText(text);
    const auto chars = quorin::text::characters(trimmed);
    std::string out;
    out.reserve(trimmed.size());
    // Whole characters are appended, so the bytes within a multi-byte one keep their order.
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out.append(*it);
    return out;
}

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
    // The delimiter is looked for only behind the marker: with "_" and "=", "A=1_2=3=4" leaves the
    // tail "2=3=4" and gives "2=3".
    const size_t cut = tail.rfind(d);
    return cut == std::string::npos ? tail : tail.substr(0, cut);
}


bool isDigitChar(char32_t c) { return c >= U'0' && c <= U'9'; }

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isDigitChar(static_cast<unsigned char>(c)); });
}

std::string digitsOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (isDigitChar(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

std::vector<std::string> splitText(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t end = text.find(separator, at);
        parts.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return parts;
        // After a separator at the very end this equals the size, which substr accepts, giving the
        // last empty part.
        at = end + 1;
    }
}

std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern is found at every position without moving pos on, so the loop below would
    // not end.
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
    // The empty text has returned already, so size() - 1 cannot wrap round to npos and match a
    // missing point. "12." yields ".", but "a.b." does not, its first point being at 1.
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
    // Blanks at the ends count towards the 16, since the untrimmed text is split. The size is
    // tested first so that chars[2] exists.
    const auto chars = quorin::text::characters(text);
    return chars.size() == 16 && chars[2] != "0";
}

namespace {

// from_chars stops at the first character it cannot use, so "12a" is refused because ptr falls
// short of the end. It skips no blanks and takes no "+"; an overflow comes back in ec.
template <typename Integer>
Integer wholeInteger(std::string_view text)
{
    Integer value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + std::string(text) + "' не является целым числом");
    return value;
}

} // namespace

int strToInt(std::string_view text) { return wholeInteger<int>(text); }

std::int64_t strToInt64(std::string_view text) { return wholeInteger<std::int64_t>(text); }

} // namespace quorin::common
