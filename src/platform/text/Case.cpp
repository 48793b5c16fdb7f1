#include "platform/text/Case.h"

#include "platform/text/Utf8.h"

namespace quorin::text {
namespace {

// Each character mapped where it stands. The maps touch only characters below
// U+0500 and keep each within its own length of UTF-8 (ASCII stays ASCII, two
// bytes stay two), so the text keeps its length: ASCII and the two-byte
// characters, Cyrillic among them, are mapped in place, and a longer
// character or a stray byte is left as it is.
template <typename Map>
std::string mapCharacters(std::string_view utf8, Map map)
{
    std::string out(utf8);
    const std::size_t size = out.size();
    for (std::size_t i = 0; i < size;) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) {
            out[i] = static_cast<char>(map(b));
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) {
            const char32_t c = map(static_cast<char32_t>((b & 0x1Fu) << 6 | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu)));
            out[i] = static_cast<char>(0xC0 | (c >> 6));
            out[i + 1] = static_cast<char>(0x80 | (c & 0x3F));
            i += 2;
            continue;
        }
        i += utf8Length(utf8, i);
    }
    return out;
}

} // namespace

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

std::string toLowerAscii(std::string_view text)
{
    std::string out;
    toLowerAscii(text, out);
    return out;
}

char32_t foldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ to Џ
        return c + 0x50;
    if (c >= 0x0410 && c <= 0x042F) // А to Я
        return c + 0x20;
    if (c == 0x0490) // Ґ
        return 0x0491;
    return c;
}

std::string foldCase(std::string_view utf8)
{
    return mapCharacters(utf8, [](char32_t c) { return foldCase(c); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // folding keeps a text's length
    return a.size() == b.size() && foldCase(a) == foldCase(b);
}

char32_t upperCase(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0x0430 && c <= 0x044F) // а to я
        return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F) // ѐ to џ
        return c - 0x50;
    if (c == 0x0491) // ґ
        return 0x0490;
    return c;
}

std::string upperCase(std::string_view utf8)
{
    return mapCharacters(utf8, [](char32_t c) { return upperCase(c); });
}

} // namespace quorin::text
