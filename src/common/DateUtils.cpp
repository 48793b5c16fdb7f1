#include "common/DateUtils.h"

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
    if (date.month() < birthDate.month() || (date.month() == birthDate.month() && date.day() < birthDate.day()))
        --years;
    return years < 0 ? 0 : years;
}

} // namespace quorin::common
