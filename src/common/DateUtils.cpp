/*
 * Derives month ends, ages in full years, whole-day numbers and date text.
 */
#include "common/DateUtils.h"

#include "platform/db/Value.h"

#include <cmath>

namespace quorin::common {

DateTime monthEndDate(DateTime date)
{
    const int y = date.year();
    const int m = date.month();
    return DateTime::fromDate(y, m, DateTime::daysInMonth(y, m));
}

int ageInYears(DateTime birthDate, DateTime date)
{
    int years = date.year() - birthDate.year();
    // The year counts only from the birthday on: born 15.06.2000, the age on 14.06.2020 is 19.
    if (date.month() < birthDate.month() || (date.month() == birthDate.month() && date.day() < birthDate.day()))
        --years;
    return years < 0 ? 0 : years;
}

std::int64_t datePartDays(DateTime date)
{
    return static_cast<std::int64_t>(date.datePart().days());
}

std::int64_t flooredDays(DateTime date)
{
    // Floor rounds down below zero too: -1.25 gives -2, where a bare cast would give -1.
    return static_cast<std::int64_t>(std::floor(date.days()));
}

std::string dateText(const db::Value& value)
{
    // A value that yields no date becomes an empty text.
    const auto date = value.optDate();
    return date ? date->toDateText() : std::string();
}

} // namespace quorin::common
