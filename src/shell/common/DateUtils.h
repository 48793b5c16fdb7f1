#pragma once

#include "platform/core/DateTime.h"

#include <cstdint>

namespace quorin::shell {

// The last day of the date's month (Gregorian leap years), at midnight.
DateTime monthEndDate(DateTime date);

// Full years from the birth date to the date; never below 0.
int ageInYears(DateTime birthDate, DateTime date);

// The hospital type of a care-condition code (USL_OK): 1 → 1, 22 → 2, 23 → 3,
// 24 → 4; any other code gives 0, no hospital type.
int stacTypeFromCode(std::uint8_t uslOk);

} // namespace quorin::shell
