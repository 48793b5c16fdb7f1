#pragma once

#include <string>
#include <string_view>

// Upper and lower case of the letters that the program's texts can hold: the
// Latin and Cyrillic letters of Windows-1251 (Ё, Ў, Є, Ґ and the other letters
// of the code page among them). Every other character, and any byte that is
// not well-formed UTF-8, is left as it is.
namespace quorin::text {

std::string upperCase(std::string_view utf8);
std::string lowerCase(std::string_view utf8);

} // namespace quorin::text
