#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Row;
}

// Text helpers shared by the checks, the loaders and the runs. Texts are UTF-8;
// whatever counts or reverses characters works on characters, not bytes.
namespace quorin::common {

// The text without the characters of code 32 or below at both ends.
std::string trimText(std::string_view text);

// A column of a row as trimmed text; empty for NULL.
std::string trimmedText(const db::Row& row, std::string_view column);

// The lines of a text as a text list reads them: CR LF, LF or CR end a line,
// and a line end at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text);

// The trimmed text with its characters in reverse order.
std::string reverseText(std::string_view text);

// The text after the last `marker` of the source, cut before its last
// `delimiter` when it has one; empty when the source has no marker. All three
// are trimmed first. ("_", "=": "ABC_12=XY" gives "12", "ABC12=XY" gives "".)
std::string extractMarked(std::string_view source, std::string_view marker, std::string_view delimiter);


// A decimal digit 0-9; a byte of a multi-byte character never is one.
bool isDigitChar(char32_t c);

// True when every character of the text is a decimal digit (and for an empty
// text).
bool allDigits(std::string_view text);

// The decimal digits of the text, in their order.
std::string digitsOnly(std::string_view text);

// Every occurrence of the pattern, from left to right, replaced; the
// replacement is not searched again. An empty pattern changes nothing.
std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// The parts of the text between the separators, empty ones included: "a;;b"
// gives "a", "", "b", and an empty text one empty part.
std::vector<std::string> splitText(std::string_view text, char separator);

// The separators the text holds, in the order . , : ; _ \ and each once; "."
// counts only when the text's first "." is its first or its last character.
std::string listSeparators(std::string_view text);

// A single policy number: not blank, exactly 16 characters, the third not "0".
bool isEnpNumber(std::string_view text);

// The text as a whole decimal integer (an optional "-" and digits only); any
// other text, and one beyond the type's range, is the standard conversion
// error (std::invalid_argument).
int strToInt(std::string_view text);
std::int64_t strToInt64(std::string_view text);

} // namespace quorin::common
