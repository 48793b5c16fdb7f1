#pragma once

// Numbers in texts and texts of numbers, as the engines and the Value
// conversions need them. Internal to the database layer.

#include "platform/core/Money.h"
#include "platform/text/Trim.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::db::detail {

// The text without blanks, tabs and line ends at both ends.
inline std::string_view trimBlanks(std::string_view text) { return text::trimmed(text, " \t\r\n"); }

// Each takes the text without surrounding blanks; nullopt when it is not such
// a number or does not fit.
std::optional<std::int64_t> parseInt(std::string_view text);       // [+-]digits, or a decimal with a zero fraction
std::optional<double> parseDouble(std::string_view text);          // decimal with "." and optional exponent
std::optional<Money> parseMoney(std::string_view text);            // exact up to four decimals

// A decimal text ([+-]digits[.digits], blanks around it allowed) as an integer
// of the given number of decimals, rounded half away from zero as the engines
// round a literal into a NUMERIC column; nullopt when it is no such text or the
// result does not fit in 64 bits.
std::optional<std::int64_t> scaleDecimal(std::string_view text, int decimals);

// The shortest decimal text of a double that reads back as the same double,
// without an exponent ("0.125", "1.005", "100000000000000000000").
std::string plainDouble(double value);

// Nearest integer, ties to even; nullopt for NaN and out of range.
std::optional<std::int64_t> roundToInt(double value);

// The shortest text that reads back as the same double.
std::string formatDouble(double value);

} // namespace quorin::db::detail
