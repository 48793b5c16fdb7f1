/*
 * Checks how the length of a stay is counted: nights for round-the-clock care, working days for
 * the day-care types, and a plain difference of dates in a calendar whose years all have 365 days.
 * The fixture stores holidays and each hospital's exceptions to them, and a HolidayCalendar
 * reading from the same transaction answers for a stay or for a list of dates. The day difference
 * and the month helpers need no database.
 */
#include "CostingFixture.h"
#include "costing/TreatmentDays.h"

using namespace quorin;
using namespace quorin::test;
using costing::HolidayCalendar;

namespace {

// A calendar: Wednesday 11.03.2020 a holiday; 10.01-11.01.2009, a weekend,
// days off. Hospital 7 works on 11.03.2020; hospital 12 does not work on
// Tuesday 03.03.2020; hospital 17 has both kinds on 11.03.2020.
class TreatmentDays : public CostingDb {
protected:
    TreatmentDays()
    {
        // One counter numbers the rows of both tables: the holidays take 1 to 3 and the exceptions
        // go on from 4.
        int id = 1;
        for (const DateTime day : {date(11, 3, 2020), date(10, 1, 2009), date(11, 1, 2009)})
            exec("insert into holiday (id, holiday, holiname) values (:id, :day, 'выходной')",
                 {{"id", id++}, {"day", day}});
        // Type 1 makes a holiday a working day for that hospital, and type 2 makes an ordinary day
        // a day off.
        const struct { int lpu; DateTime day; int type; } exceptions[] = {
            {7, date(11, 3, 2020), 1},
            {12, date(3, 3, 2020), 2},
            {17, date(11, 3, 2020), 1},
            {17, date(11, 3, 2020), 2},
        };
        for (const auto& e : exceptions)
            exec("insert into holiday_except (id, lpu_code, except_day, day_type) values (:id, :lpu, :day, :type)",
                 {{"id", id++}, {"lpu", e.lpu}, {"day", e.day}, {"type", e.type}});
    }
};

TEST_F(TreatmentDays, CountsNightsOrWorkingDays)
{
    using enum common::StacType;
    // Both ways of counting give at least 1 when begin and end are the same day, even on a
    // holiday, and 0 when begin is after end. Weekends count as working days unless they are
    // stored as holidays: 02.03 to 13.03.2020 is 12 days, less the holiday on 11.03, so 11. From
    // 09.01 to 12.01.2009 is 4 days with two days off, so 2; hospitals 24 and 25 get 3 although
    // the exceptions above hold no row for them.
    const struct {
        const char* what;
        common::StacType stacType;
        DateTime begin;
        DateTime end;
        int lpu;
        int days;
    } cases[] = {
        {"round the clock: the nights", RoundTheClock, date(1, 3, 2020), date(10, 3, 2020), 5, 9},
        {"round the clock over the holiday", RoundTheClock, date(9, 3, 2020), date(13, 3, 2020), 5, 4},
        {"one day", RoundTheClock, date(1, 3, 2020), date(1, 3, 2020), 5, 1},
        {"begin after end", RoundTheClock, date(10, 3, 2020), date(1, 3, 2020), 5, 0},
        {"calendar days, not hours", RoundTheClock, DateTime::fromDateTime(2020, 3, 1, 23, 0, 0),
         DateTime::fromDateTime(2020, 3, 2, 1, 0, 0), 5, 1},
        {"no calendar date", RoundTheClock, date(1, 3, 2020), DateTime(3e6), 5, 0},
        {"day care, a week without holidays", DayPolyclinic, date(2, 3, 2020), date(6, 3, 2020), 5, 5},
        {"day care, holiday on Wednesday", AtHome, date(9, 3, 2020), date(13, 3, 2020), 5, 4},
        {"a worked holiday", DayHospital, date(9, 3, 2020), date(13, 3, 2020), 7, 5},
        {"an extra day off", DayPolyclinic, date(2, 3, 2020), date(6, 3, 2020), 12, 4},
        {"another hospital's exceptions", DayPolyclinic, date(2, 3, 2020), date(13, 3, 2020), 5, 11},
        {"both kinds on one holiday: worked", DayPolyclinic, date(9, 3, 2020), date(13, 3, 2020), 17, 5},
        {"begins and ends on a holiday", DayPolyclinic, date(11, 3, 2020), date(11, 3, 2020), 5, 1},
        {"day care, begin after end", DayPolyclinic, date(13, 3, 2020), date(9, 3, 2020), 5, 0},
        {"11.01.2009, another hospital", DayPolyclinic, date(9, 1, 2009), date(12, 1, 2009), 5, 2},
        {"11.01.2009, hospital 24", DayPolyclinic, date(9, 1, 2009), date(12, 1, 2009), 24, 3},
        {"11.01.2009, hospital 25", DayPolyclinic, date(9, 1, 2009), date(12, 1, 2009), 25, 3},
    };
    // One calendar serves all rows, so a change of hospital between calls is tested too: hospital
    // 5 is asked again after 7 and 12 and must not get their exceptions.
    HolidayCalendar calendar(*tr);
    for (const auto& c : cases)
        EXPECT_EQ(calendar.countTreatmentDays(c.stacType, c.begin, c.end, c.lpu), c.days) << c.what;
}

TEST_F(TreatmentDays, CountsWorkingDatesOfAList)
{
    // Each entry is judged by itself, with no merging of equal dates: 02.03.2020 given twice makes
    // 2.
    const struct {
        const char* what;
        std::vector<DateTime> dates;
        int lpu;
        int days;
    } cases[] = {
        {"empty list", {}, 5, 0},
        {"a holiday", {date(11, 3, 2020), date(12, 3, 2020)}, 5, 1},
        {"a worked holiday", {date(11, 3, 2020)}, 7, 1},
        {"an extra day off", {date(3, 3, 2020), date(4, 3, 2020)}, 12, 1},
        {"a date twice counts twice", {date(2, 3, 2020), date(2, 3, 2020)}, 5, 2},
    };
    HolidayCalendar calendar(*tr);
    for (const auto& c : cases)
        EXPECT_EQ(calendar.countWorkingDates(c.dates, c.lpu), c.days) << c.what;
}

TEST(DaysBetween, UsesA365DayCalendar)
{
    // From 15.01 to 15.03.2020 there are 16 days left in January, 28 in February and 15 in March,
    // so 59, where the real calendar has 60. Swapping the dates changes the sign.
    const struct {
        DateTime from;
        DateTime to;
        int days;
    } cases[] = {
        {date(15, 1, 2020), date(15, 3, 2020), 59}, // February has 28 days, even in 2020
        {date(1, 3, 2020), date(1, 2, 2020), -28},
        {date(10, 5, 2019), date(10, 5, 2020), 365},
        {date(20, 12, 2019), date(10, 1, 2020), 21}, // across the year
        {date(28, 2, 2020), date(1, 3, 2020), 1},
        {date(1, 3, 2020), date(28, 2, 2020), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(costing::daysBetween(c.from, c.to), c.days) << c.from.toDateText() << " " << c.to.toDateText();
    // Month numbers past 12 are refused with an exception, not wrapped into the next year.
    EXPECT_THROW(costing::monthDays(13), std::invalid_argument);
    // The time of day is dropped along with the day of the month.
    EXPECT_EQ(costing::monthStart(DateTime::fromDateTime(2020, 2, 29, 15, 30, 0)), date(1, 2, 2020));
}

} // namespace
