#pragma once

#include "platform/core/DateTime.h"

#include <cstdint>
#include <string>

namespace quorin::db {
class Value;
}

namespace quorin::common {

// The last day of the date's month (Gregorian leap years), at midnight.
DateTime monthEndDate(DateTime date);

// Full years from the birth date to the date; never below 0.
int ageInYears(DateTime birthDate, DateTime date);

// The day count of the date with its time dropped, as datePart drops it:
// towards zero, so that a moment before 30.12.1899 keeps its own day.
std::int64_t datePartDays(DateTime date);

// The day count rounded down: a moment before 30.12.1899 with a time of day
// counts as the day before.
std::int64_t flooredDays(DateTime date);

// A field's date as "dd.mm.yyyy"; empty when the field is NULL.
std::string dateText(const db::Value& value);

} // namespace quorin::common
