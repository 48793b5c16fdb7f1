#pragma once

// The bytes of one field and the values they stand for. Internal to the
// module; failures are std::invalid_argument with a short reason that the
// record completes with the table, record and field.

#include "platform/core/DateTime.h"
#include "platform/dbf/DbfTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::dbf::detail {

// Blank or NUL bytes only.
bool isBlank(std::string_view raw);

// Trailing blanks dropped (as dBase readers do), then converted to UTF-8.
std::string decodeText(std::string_view raw, CodePage codePage);
// The same text without a new string: the kept bytes themselves where they are
// ASCII (both code pages' lower half), else converted into `buffer`.
std::string_view decodeText(std::string_view raw, CodePage codePage, std::string& buffer);
// Converted to the code page and padded with blanks; throws when it is longer
// than the field.
std::string encodeText(std::string_view utf8, CodePage codePage, int length);

// Empty field: nullopt. A text that is not a number throws.
std::optional<double> decodeNumber(std::string_view raw);
// Whole numbers are read exactly; others are rounded, a tie to even.
std::optional<std::int64_t> decodeInteger(std::string_view raw);
// The value rounded to `decimals` places (a tie away from zero, on the
// shortest decimal form of the value) and right-aligned in `length`; throws
// when it does not fit or is not finite.
std::string encodeNumber(double value, int length, int decimals);
std::string encodeInteger(std::int64_t value, int length, int decimals);

// "YYYYMMDD"; blanks or zeros are no date; anything else that is not a date throws.
std::optional<DateTime> decodeDate(std::string_view raw);
std::string encodeDate(std::optional<DateTime> value);

// T/Y true, F/N false (either case), anything else (blank, "?") unknown.
std::optional<bool> decodeLogical(std::string_view raw);
std::string encodeLogical(std::optional<bool> value);

} // namespace quorin::dbf::detail
