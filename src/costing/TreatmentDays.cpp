/*
 * Counts treatment days and working days of a hospital against holidays and the hospital's own
 * exceptions. The holidays are read at the first question and the exceptions once per hospital;
 * both are then kept, so later changes to the tables are not seen by the same calendar object.
 * Dates are compared as whole day numbers, without their time. The functions at the end need no
 * database and count with a February of 28 days.
 */
#include "costing/TreatmentDays.h"

#include "common/DateUtils.h"
#include "platform/db/Transaction.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorin::costing {
namespace {

constexpr const char* kHolidays =
    "select h.holiday\n"
    "from holiday h\n"
    "order by h.holiday";
constexpr const char* kExceptions =
    "select he1.except_day, he1.day_type\n"
    "from HOLIDAY_EXCEPT HE1\n"
    "where he1.lpu_code=:LPU\n"
    "order by he1.except_day";

// The hospitals that worked on 11.01.2009, a Sunday off everywhere else.
bool workedJanuary2009(std::int64_t lpuId)
{
    return lpuId == 24 || lpuId == 25;
}

// Years 1 to 9999.
bool isCalendarDate(DateTime date)
{
    // Day 0 of this count is 30.12.1899. The upper bound is excluded, so that any time on
    // 31.12.9999 still passes.
    constexpr double first = -693593; // 01.01.0001
    constexpr double last = 2958466;  // the day after 31.12.9999
    return date.days() >= first && date.days() < last;
}

} // namespace

HolidayCalendar::HolidayCalendar(db::Transaction& transaction)
    : qDial_Holiday_(transaction, kHolidays, "Праздничные дни"),
      qDial_Exeptions_(transaction, kExceptions, "Исключения праздничных дней")
{
}

const std::set<std::int64_t>& HolidayCalendar::holidays()
{
    if (!holidays_) {
        std::set<std::int64_t> days;
        for (const auto& row : qDial_Holiday_.all())
            if (const auto day = row["holiday"].optDate())
                days.insert(common::datePartDays(*day));
        holidays_ = std::move(days);
    }
    return *holidays_;
}

const HolidayCalendar::Exceptions& HolidayCalendar::exceptions(std::int64_t lpuId)
{
    const auto found = exceptions_.find(lpuId);
    if (found != exceptions_.end())
        return found->second;
    Exceptions ex;
    qDial_Exeptions_.set("LPU", lpuId);
    for (const auto& row : qDial_Exeptions_.all()) {
        const auto date = row["except_day"].optDate();
        if (!date)
            continue;
        const std::int64_t day = common::datePartDays(*date);
        const int type = static_cast<int>(row["day_type"].intOr(0));
        if (type == 1)
            ex.worked.insert(day);
        else if (type == 2)
            ex.extraOff.insert(day);
        // The first row of a day wins, whatever its type, and countWorkingDates goes by it;
        // isDayOff goes by the two sets above.
        ex.firstType.emplace(day, type);
    }
    return exceptions_.emplace(lpuId, std::move(ex)).first->second;
}

int HolidayCalendar::countTreatmentDays(common::StacType stacType, DateTime dateBegin, DateTime dateEnd, std::int64_t lpuId)
{
    const std::int64_t b = common::datePartDays(dateBegin);
    const std::int64_t e = common::datePartDays(dateEnd);
    const bool valid = isCalendarDate(dateBegin) && isCalendarDate(dateEnd);
    // Round the clock, the 1st to the 5th is 4 days, as admission and discharge count as one.
    // Other kinds count both ends less the days off: with two of them, 4 - 2 + 1 = 3. Invalid
    // dates start from -1 and end as 0 unless both fall on one day.
    std::int64_t n = valid ? std::llabs(e - b) : -1;
    if (stacType != common::StacType::RoundTheClock) {
        // A walk between dates that are no calendar dates would count nothing
        // that means anything.
        if (valid && e >= b) {
            const std::int64_t january2009 = common::datePartDays(DateTime::fromDate(2009, 1, 11));
            for (std::int64_t d = b; d <= e; ++d) {
                if (isDayOff(DateTime(static_cast<double>(d)), lpuId))
                    --n;
                // Gives back the day that the holiday check has just taken off.
                if (d == january2009 && workedJanuary2009(lpuId))
                    ++n;
            }
        }
        ++n;
    }
    // Comes last to override the count: a stay within one day is 1 even on a day off.
    if (b == e)
        return 1;
    if (b > e)
        return 0;
    return static_cast<int>(std::max<std::int64_t>(n, 0));
}

bool HolidayCalendar::isDayOff(DateTime day, std::int64_t lpuId)
{
    // Weekdays are not examined, so a Sunday is off only when a table lists it. Type 1 matters
    // just on a holiday, type 2 just on another day.
    const std::int64_t d = common::datePartDays(day);
    const auto& ex = exceptions(lpuId);
    if (holidays().contains(d))
        return !ex.worked.contains(d);
    return ex.extraOff.contains(d);
}

bool HolidayCalendar::isHoliday(DateTime day)
{
    return holidays().contains(common::datePartDays(day));
}

int HolidayCalendar::countWorkingDates(std::span<const DateTime> dates, std::int64_t lpuId)
{
    if (dates.empty())
        return 0;
    const auto& off = holidays();
    const auto& ex = exceptions(lpuId);
    int count = 0;
    for (const DateTime date : dates) {
        const std::int64_t d = common::datePartDays(date);
        bool working = !off.contains(d);
        // An exception decides alone, over the holidays: type 1 is working, any other type is not.
        // Repeated dates count each time.
        if (const auto it = ex.firstType.find(d); it != ex.firstType.end())
            working = it->second == 1;
        count += working ? 1 : 0;
    }
    return count;
}

int monthDays(int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        throw std::invalid_argument("месяц " + std::to_string(month) + " вне 1-12");
    return lengths[month - 1];
}

// Years count as 365 days and 29 February is left out: 28.02.2020 to 01.03.2020 gives 28 - 27 = 1.
// From 15.11.2020 to 10.02.2021 it is 365 - 273 - 5 = 87, where 273 is the length of February to
// October. The result is negative when date2 is earlier.
int daysBetween(DateTime date1, DateTime date2)
{
    const int m1 = date1.month();
    const int m2 = date2.month();
    int months = 0;
    for (int m = std::min(m1, m2); m < std::max(m1, m2); ++m)
        months += monthDays(m);
    if (m2 < m1)
        months = -months;
    return (date2.year() - date1.year()) * 365 + months + (date2.day() - date1.day());
}

DateTime monthStart(DateTime date)
{
    return DateTime::fromDate(date.year(), date.month(), 1);
}

} // namespace quorin::costing
