#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>

namespace quorin::db {
class Transaction;
}

namespace quorin::costing {

// Treatment days of ward stays over the region's holiday calendar and the
// hospitals' exceptions. The calendar is read at its first use and each
// hospital's exceptions at theirs, then kept: the program never writes these
// tables, so one read per run gives the answers a look-up per day would.
class HolidayCalendar {
public:
    explicit HolidayCalendar(db::Transaction& transaction);

    // Days of a stay at hospital lpuId (LPU.ID): round-the-clock care
    // (StacType::RoundTheClock) counts the nights, day care the days from begin to end
    // inclusive that are not days off; a stay beginning and ending on one day
    // counts 1, one ending before it begins 0. Days are calendar days; the
    // time of day plays no part.
    int countTreatmentDays(common::StacType stacType, DateTime dateBegin, DateTime dateEnd, std::int64_t lpuId);

    // Whether the day is a day off at hospital lpuId: a holiday the hospital
    // does not work, or one of its own extra days off.
    bool isDayOff(DateTime day, std::int64_t lpuId);

    // Whether the region's calendar lists the day as a holiday, whatever a
    // hospital's exceptions say.
    bool isHoliday(DateTime day);

    // How many of the dates are working days at hospital lpuId; a date given
    // twice counts twice.
    int countWorkingDates(std::span<const DateTime> dates, std::int64_t lpuId);

private:
    struct Exceptions {
        std::set<std::int64_t> worked;   // holidays on which the hospital works (type 1)
        std::set<std::int64_t> extraOff; // working days on which it does not (type 2)
        std::map<std::int64_t, int> firstType; // the type of each day's first row, in date order
    };
    const std::set<std::int64_t>& holidays();
    const Exceptions& exceptions(std::int64_t lpuId);

    db::Statement qDial_Holiday_;
    db::Statement qDial_Exeptions_;
    std::optional<std::set<std::int64_t>> holidays_;
    std::map<std::int64_t, Exceptions> exceptions_;
};

// date2 − date1 in days of a calendar in which every year has 365 days and
// February 28; negative when date2 comes first.
int daysBetween(DateTime date1, DateTime date2);

// The month's length in that calendar (February 28); month 1 to 12.
int monthDays(int month);

// The first day of the date's month.
DateTime monthStart(DateTime date);

} // namespace quorin::costing
