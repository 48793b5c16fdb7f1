#pragma once

#include <string>
#include <string_view>

// Letter case without a locale: ASCII for names that are Latin by nature
// (extensions, column and key names, domain names), and Latin with Cyrillic
// for the names people give files and settings and the texts of registries.
namespace quorin::text {

constexpr char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every other byte (UTF-8 sequences among them) stays as it is.
std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);

// The two below are inline: the database layer runs them on field and
// parameter names for every row.

// toLowerAscii into out, whose storage is used again: nothing is allocated
// once it has grown.
inline void toLowerAscii(std::string_view text, std::string& out)
{
    out.assign(text);
    for (char& c : out)
        c = lowerAscii(c);
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Lower case of the Latin and the Cyrillic capitals of Windows-1251 (U+0400 to
// U+042F and Ґ), which is every letter the program's names use; any other
// character stays.
char32_t foldCase(char32_t c);
// The UTF-8 text with foldCase applied to each character; a stray byte stays.
std::string foldCase(std::string_view utf8);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Upper case of the same letters: the reverse of foldCase.
char32_t upperCase(char32_t c);
std::string upperCase(std::string_view utf8);

} // namespace quorin::text
