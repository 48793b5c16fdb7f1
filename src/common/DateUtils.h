#pragma once

#include "platform/core/DateTime.h"

namespace quorin::common {

// The last day of the date's month (Gregorian leap years), at midnight.
DateTime monthEndDate(DateTime date);

// Full years from the birth date to the date; never below 0.
int ageInYears(DateTime birthDate, DateTime date);

} // namespace quorin::common
