/*
 * Walks UTF-8 one sequence at a time, with utf8Length as the single judge of what is well formed.
 * The other walkers advance by its result, directly or through nextCodePoint, so they agree on
 * where characters begin. That result is at least 1, so malformed input cannot stall a loop. The
 * UTF-16 and wide conversions read through nextCharacter, which turns stray bytes into U+FFFD.
 */
#include "platform/text/Utf8.h"

namespace quorin::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

// `at` must lie inside the text; the loops here test that before each call.
size_t utf8Length(std::string_view text, size_t at)
{
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80)
        return 1;
    // The lead bytes 0xC0, 0xC1 and 0xF5 upwards begin no valid sequence and get 1, as
    // continuation bytes do.
    const size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    if (length == 1 || at + length > text.size())
        return 1;
    // The second byte's range rules out overlong forms, surrogates and code
    // points beyond U+10FFFF.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // For example, E0 9F BF would be an overlong U+07FF, and F4 90 80 80 would be U+110000.
    const unsigned low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 1;
    for (size_t k = 2; k < length; ++k)
        if (!isContinuation(text[at + k]))
            return 1;
    return length;
}

char32_t nextCodePoint(std::string_view text, size_t& at)
{
    const size_t length = utf8Length(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    at += length;
    return c;
}

// The value is not checked: a surrogate would be written as three bytes, so fromUtf16 replaces
// unpaired ones beforehand.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += utf8Length(text, i))
        ++count;
    return count;
}

// The elements are views into `text`, which must outlive them.
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> chars;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        chars.push_back(text.substr(i, length));
        i += length;
    }
    return chars;
}

std::string_view firstCharacters(std::string_view text, size_t count)
{
    size_t end = 0;
    for (size_t n = 0; end < text.size() && n < count; ++n)
        end += utf8Length(text, end);
    return text.substr(0, end);
}

std::string_view characterRange(std::string_view text, size_t first, size_t count)
{
    // The skipped prefix is never longer than the text, so substr cannot throw; a `first` beyond
    // the end gives an empty view.
    return firstCharacters(text.substr(firstCharacters(text, first).size()), count);
}

char32_t nextCharacter(std::string_view text, size_t& at)
{
    // Without this test a stray 0xE9 would read as U+00E9, a real letter.
    if (utf8Length(text, at) == 1 && static_cast<unsigned char>(text[at]) >= 0x80) {
        ++at;
        return replacement;
    }
    return nextCodePoint(text, at);
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = nextCharacter(utf8, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 2); // a Cyrillic text whole, without growing
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // The low half was used with the high one and must not be read again as an unpaired
            // surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::wstring toWide(std::string_view utf8)
{
    static_assert(sizeof(wchar_t) == 4, "one wchar_t per character");
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out += static_cast<wchar_t>(nextCharacter(utf8, i));
    return out;
}

} // namespace quorin::text
