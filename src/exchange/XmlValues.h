#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How values are written into the registry files.
namespace quorin::exchange {

// A date text of the program (DD.MM.YYYY, optionally with a time) in the
// exchange form "YYYY-MM-DD", or with `withTime` "YYYY-MM-DD H:MM:SS" (the
// hour without a leading zero). A text that is empty once trimmed gives "";
// any other text that is no date throws XmlValueError naming `element`.
std::string dateToXml(std::string_view text, bool withTime, std::string_view element);

// A date column: "" for NULL, else "YYYY-MM-DD".
std::string dateToXml(const std::optional<DateTime>& date);

// A date column with its time column ("HH:MM", "00:00" when empty), joined as
// the format's date with time: "" for NULL. A time that is no time throws
// XmlValueError naming `element`.
std::string dateTimeToXml(const std::optional<DateTime>& date, std::string_view time, std::string_view element);

// A date-and-time column that carries its own time of day: "" for NULL.
std::string dateTimeToXml(const std::optional<DateTime>& moment);

// Money in the general currency form: "." and no trailing zeros (1234.5, 0).
std::string moneyToXml(Money amount);

// An integer column: "" for NULL.
std::string intToXml(const std::optional<std::int64_t>& value);

// A floating-point column as the database field reads as text: "" for NULL,
// else the general form with at most 15 significant digits (1.17, 3500.5).
std::string numberToXml(const std::optional<double>& value);

// A person's name with each part, between blanks and hyphens, starting with
// an upper-case letter and going on in lower case: " ПЕТРОВА-ВОДКИНА " gives
// "Петрова-Водкина". The trimmed text comes back unchanged when it is empty
// or holds "_".
std::string titleCaseName(std::string_view text);

} // namespace quorin::exchange
