/*
 * Checks the calendar type that counts days from a fixed epoch: building it from date parts, its
 * text forms, month lengths and parsing. Texts are compared in full, so padding and separators are
 * part of what callers can rely on.
 */
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using quorin::DateTime;

TEST(DateTime, CountsDaysFromTheEpoch)
{
    // Day 0 is 30.12.1899, which makes 31.12.1899 day 1 and 01.01.1900 day 2.
    EXPECT_EQ(DateTime::fromDate(1899, 12, 30).days(), 0);
    EXPECT_EQ(DateTime::fromDate(1900, 1, 1).days(), 2);
    EXPECT_EQ(DateTime::fromDate(2012, 2, 29).toDateText(), "29.02.2012");
    const DateTime t = DateTime::fromDateTime(2021, 3, 5, 9, 5, 7);
    // The hour is not padded, unlike minutes and seconds; the ISO form below pads all three.
    EXPECT_EQ(t.toTimeText(), "9:05:07");
    EXPECT_EQ(t.toDateTimeText(), "05.03.2021 9:05:07");
    EXPECT_EQ(t.datePart(), DateTime::fromDate(2021, 3, 5));
    EXPECT_EQ(t.toIsoDateTime(), "2021-03-05 09:05:07.000");
}

// The date's text pads the day and month to two digits and the year to four.
TEST(DateTime, WritesItsDateText)
{
    const struct {
        int year, month, day;
        const char* text;
    } cases[] = {{2021, 3, 5, "05.03.2021"}, {1899, 12, 30, "30.12.1899"}, {1, 1, 1, "01.01.0001"},
                 {999, 10, 31, "31.10.0999"}, {9999, 12, 31, "31.12.9999"}};
    // The last second of the day must not push the text on to the next date.
    for (const auto& c : cases)
        EXPECT_EQ(DateTime::fromDateTime(c.year, c.month, c.day, 23, 59, 59).toDateText(), c.text);
}

TEST(DateTime, KnowsLeapYearsAndMonthLengths)
{
    EXPECT_EQ(DateTime::daysInMonth(2024, 2), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year; 2000 divides by both and is one.
    EXPECT_EQ(DateTime::daysInMonth(2100, 2), 28);
    EXPECT_EQ(DateTime::daysInMonth(2000, 2), 29);
    EXPECT_EQ(DateTime::daysInMonth(2023, 4), 30);
    // An impossible day is refused, not carried over to 1 March.
    EXPECT_THROW(DateTime::fromDate(2023, 2, 29), std::invalid_argument);
}

TEST(DateTime, ParsesItsTextForms)
{
    // A fraction of a second is accepted but dropped: 13:45:10.250 gives 13:45:10.000.
    struct Case { const char* text; bool ok; const char* iso; };
    const Case cases[] = {
        {"05.03.2021", true, "2021-03-05 00:00:00.000"},
        {"05.03.2021 9:05:07", true, "2021-03-05 09:05:07.000"},
        {"2021-03-05", true, "2021-03-05 00:00:00.000"},
        {"2021-03-05T13:45", true, "2021-03-05 13:45:00.000"},
        {"2021-03-05 13:45:10.250", true, "2021-03-05 13:45:10.000"},
        {"31.02.2021", false, ""},
        {"5.3.2021", false, ""},
        {"", false, ""},
        {"2021-03-05x", false, ""},
    };
    for (const auto& c : cases) {
        auto parsed = DateTime::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // Keeps a failed parse from being dereferenced.
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->toIsoDateTime(), c.iso) << c.text;
        }
    }
}
