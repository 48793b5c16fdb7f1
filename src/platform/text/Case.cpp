#include "platform/text/Case.h"

#include "platform/text/Utf8.h"

namespace quorin::text {
namespace {

// Each character mapped; a stray byte is not a character of its own and stays.
template <typename Map>
std::string mapCharacters(std::string_view utf8, Map map)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (utf8Length(utf8, i) == 1 && static_cast<unsigned char>(utf8[i]) >= 0x80) {
            out += utf8[i++];
            continue;
        }
        appendUtf8(out, map(nextCodePoint(utf8, i)));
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
    return foldCase(a) == foldCase(b);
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
