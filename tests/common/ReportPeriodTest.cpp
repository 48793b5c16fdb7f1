/*
 * Checks the reporting period worked out from a month, a year given as text, a payment kind and a
 * hospital, and the helpers that lead from such a period back to a calendar month. Dates are
 * compared as day.month.year text, so a failure shows the date itself.
 */
#include "common/ReportPeriod.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace quorin::common;

TEST(ReportPeriod, SetsThePeriodFromMonthYearKindAndHospital)
{
    // For each hospital the three fixed periods join without a gap and together cover 1 January to
    // 31 March: for 25 they end on 28.01, 28.02 and 31.03, and the next begins a day later. Moving
    // one boundary means changing two rows.
    struct Case { int month; const char* year; int payKind; int lpu; const char* start; const char* end; };
    const Case cases[] = {
        {3, "2024", 1, 7, "01.03.2024", "31.03.2024"},   // ordinary month
        {2, "2024", 1, 7, "01.02.2024", "29.02.2024"},   // leap February
        {2, "2100", 1, 7, "01.02.2100", "28.02.2100"},   // a century that is not leap
        {2, "2012", 6, 30, "01.02.2012", "29.02.2012"},  // ВМП keeps the calendar month in 2012
        {4, "2012", 1, 30, "01.04.2012", "30.04.2012"},  // the fixed periods end with March
        // the fixed 2012 periods by hospital
        {1, "2012", 1, 25, "01.01.2012", "28.01.2012"},
        {2, "2012", 1, 25, "29.01.2012", "28.02.2012"},
        {3, "2012", 1, 25, "29.02.2012", "31.03.2012"},
        {1, "2012", 1, 30, "01.01.2012", "27.01.2012"},
        {2, "2012", 1, 30, "28.01.2012", "27.02.2012"},
        {3, "2012", 1, 30, "28.02.2012", "31.03.2012"},
        {1, "2012", 1, 33, "01.01.2012", "30.01.2012"},
        {2, "2012", 1, 33, "31.01.2012", "26.02.2012"},
        {3, "2012", 1, 33, "27.02.2012", "31.03.2012"},
        {1, "2012", 1, 1, "01.01.2012", "27.01.2012"},
        {2, "2012", 1, 1, "28.01.2012", "26.02.2012"},
        {3, "2012", 1, 1, "27.02.2012", "31.03.2012"},
    };
    for (const auto& c : cases) {
        const ReportPeriod p = setReportPeriod(c.month, c.year, PaymentKind{c.payKind}, c.lpu);
        EXPECT_EQ(p.dPS.toDateText(), c.start) << c.month << "/" << c.year << " lpu " << c.lpu;
        EXPECT_EQ(p.dPP.toDateText(), c.end) << c.month << "/" << c.year << " lpu " << c.lpu;
    }
}

TEST(ReportPeriod, MonthHelpersGiveTheCalendarMonthOfThe2012Periods)
{
    for (int lpu : {25, 30, 33, 1}) {
        const char* starts[] = {"01.01.2012", "01.02.2012", "01.03.2012"};
        const char* ends[] = {"31.01.2012", "29.02.2012", "31.03.2012"};
        for (int m = 1; m <= 3; ++m) {
            const ReportPeriod p = setReportPeriod(m, "2012", PaymentKind::Oms, lpu);
            // The fixed periods can start in the month before their own: February for hospital 25
            // starts on 29.01 and has to give 01.02, while its January, starting on 01.01, stays
            // where it is.
            EXPECT_EQ(periodStartMonth(p.dPS).toDateText(), starts[m - 1]) << lpu << " " << m;
            // An end that falls short of the month is carried to its last day, 28.01 to 31.01.
            EXPECT_EQ(periodEndMonth(p.dPP).toDateText(), ends[m - 1]) << lpu << " " << m;
        }
    }
    // A start late in December belongs to January of the next year.
    EXPECT_EQ(periodStartMonth(quorin::DateTime::fromDate(2011, 12, 28)).toDateText(), "01.01.2012");
}

TEST(ReportPeriod, AYearThatIsNotANumberFails)
{
    // The leading digits of "20x4" are a valid number by themselves, so the whole text has to be
    // checked, not just its beginning.
    EXPECT_THROW(setReportPeriod(1, "20x4", PaymentKind::Oms, 1), std::invalid_argument);
    EXPECT_THROW(setReportPeriod(1, "", PaymentKind::Oms, 1), std::invalid_argument);
}
