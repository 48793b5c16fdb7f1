#pragma once

#include <string>
#include <string_view>

// Conversions between the program's UTF-8 and the code pages of its files:
// Windows-1251 (acts, settings, XML, DBF text) and CP866 (DOS-coded DBF text and
// names in ZIP archives made on Windows).
namespace quorin::text {

// Byte 0x98 is the one byte Windows-1251 leaves undefined; it reads as U+FFFD.
std::string fromCp1251(std::string_view bytes);
std::string fromCp866(std::string_view bytes);

// A character the code page cannot hold is written as "?".
std::string toCp1251(std::string_view utf8);
std::string toCp866(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The characters of a UTF-8 text as wide characters (32 bits on Linux), for
// what must work on characters rather than bytes, such as patterns. A byte
// that begins no well-formed sequence reads as U+FFFD.
std::wstring toWide(std::string_view utf8);

} // namespace quorin::text
