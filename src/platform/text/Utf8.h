#pragma once

#include <string>
#include <string_view>
#include <vector>

// Walking UTF-8 texts character by character, and UTF-16 for the interfaces
// that speak it. A byte that does not start a well-formed sequence (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate)
// counts as one character.
namespace quorin::text {

// Length of the sequence at text[at]: 2 to 4 for a well-formed multi-byte
// character, otherwise 1.
size_t utf8Length(std::string_view text, size_t at);

// The character at text[at], moving `at` past it; a stray byte gives its own value.
char32_t nextCodePoint(std::string_view text, size_t& at);
// The same, with U+FFFD for a stray byte.
char32_t nextCharacter(std::string_view text, size_t& at);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t c);

size_t characterCount(std::string_view text);
std::vector<std::string_view> characters(std::string_view text);
// The first `count` characters (the whole text when it is shorter).
std::string_view firstCharacters(std::string_view text, size_t count);
// The `count` characters from character `first` on (0-based); what lies beyond
// the end of the text is left out.
std::string_view characterRange(std::string_view text, size_t first, size_t count);

// Code points beyond U+FFFF become surrogate pairs and back; a stray byte or
// an unpaired surrogate becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// One wide character (32 bits on Linux) per character, for what must work on
// characters rather than bytes, such as patterns; a stray byte becomes U+FFFD.
std::wstring toWide(std::string_view utf8);

} // namespace quorin::text
