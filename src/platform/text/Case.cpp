#include "platform/text/Case.h"

#include "platform/text/Utf8.h"

namespace quorin::text {

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

char32_t foldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ to Џ
        return c + 0x50;
    if (c >= 0x0410 && c <= 0x042F) // А to Я
        return c + 0x20;
    return c;
}

std::string foldCase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = utf8Length(utf8, i);
        if (length == 1 && static_cast<unsigned char>(utf8[i]) >= 0x80) {
            out += utf8[i++]; // a stray byte is not a character of its own
            continue;
        }
        appendUtf8(out, foldCase(nextCodePoint(utf8, i)));
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return foldCase(a) == foldCase(b);
}

} // namespace quorin::text
