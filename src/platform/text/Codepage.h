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
// The same into out, whose storage is used again (for rows read one by one).
void fromCp1251(std::string_view bytes, std::string& out);

// A character the code page cannot hold is written as "?".
std::string toCp1251(std::string_view utf8);
std::string toCp866(std::string_view utf8);
// The same into a buffer: writes at most capacity bytes and returns the length
// the whole text takes, so that a longer result shows as one.
std::size_t toCp1251(std::string_view utf8, char* out, std::size_t capacity);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

} // namespace quorin::text
