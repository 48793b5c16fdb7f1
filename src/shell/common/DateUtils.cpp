/*
 * Date and code helpers that work on their arguments alone: the end of a month, an age in full
 * years and the hospital type of a care condition.
 */
#include "shell/common/DateUtils.h"

#include <cstdint>

namespace quorin::shell {

DateTime monthEndDate(DateTime date)
{
    const int y = date.year();
    const int m = date.month();
    return DateTime::fromDate(y, m, DateTime::daysInMonth(y, m));
}

int ageInYears(DateTime birthDate, DateTime date)
{
    int years = date.year() - birthDate.year();
    // The year difference counts one too many until the birthday is reached: born 15.06.2000, a
    // person is 19 on 14.06.2020 and 20 a day later.
    if (date.month() < birthDate.month() || (date.month() == birthDate.month() && date.day() < birthDate.day()))
        --years;
    return years < 0 ? 0 : years;
}

int stacTypeFromCode(std::uint8_t uslOk)
{
    switch (uslOk) {
    case 1: return 1;
    case 22: return 2;
    case 23: return 3;
    case 24: return 4;
    default: return 0;
    }
}

} // namespace quorin::shell
