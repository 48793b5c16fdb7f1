#include "platform/text/LetterCase.h"

namespace quorin::text {
namespace {

char32_t toUpper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0x0430 && c <= 0x044F) // а..я
        return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F) // ѐ..џ: ё, ђ, ѓ, є, ѕ, і, ї, ј, љ, њ, ћ, ќ, ў, џ
        return c - 0x50;
    if (c == 0x0491) // ґ
        return 0x0490;
    return c;
}

char32_t toLower(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    if (c == 0x0490)
        return 0x0491;
    return c;
}

// The letters concerned are ASCII or two-byte sequences; a mapping never
// changes a character's length.
template <typename Map>
std::string mapLetters(std::string_view utf8, Map map)
{
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) {
            out[i] = static_cast<char>(map(b));
            continue;
        }
        if ((b & 0xE0) != 0xC0 || i + 1 >= out.size())
            continue;
        const auto b2 = static_cast<unsigned char>(out[i + 1]);
        if ((b2 & 0xC0) != 0x80)
            continue;
        const char32_t c = map(static_cast<char32_t>(((b & 0x1F) << 6) | (b2 & 0x3F)));
        out[i] = static_cast<char>(0xC0 | (c >> 6));
        out[i + 1] = static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    return out;
}

} // namespace

std::string upperCase(std::string_view utf8)
{
    return mapLetters(utf8, toUpper);
}

std::string lowerCase(std::string_view utf8)
{
    return mapLetters(utf8, toLower);
}

} // namespace quorin::text
