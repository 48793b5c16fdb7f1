/*
 * Checks the small helpers for money, dates and text, each by a table of inputs with literal
 * results or a few direct calls. The tests are independent of one another. Many rows sit on a
 * boundary: a half, a leap day, a date before the epoch, an empty text, or letters that take more
 * than one byte, where counting bytes instead of characters would give another answer.
 */
#include "common/DateUtils.h"
#include "common/MoneyUtils.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace quorin::common;
using quorin::DateTime;
using quorin::Money;

namespace {
// The text passes through a double, which is exact enough for the small amounts here; the largest
// amount is built from its raw count instead.
Money money(const char* text)
{
    return Money::fromDouble(std::stod(text));
}
} // namespace

TEST(Utilities, FormatMoney)
{
    // Groups of three are counted from the right over the sign and the digits together: "-123" has
    // four characters, so a space follows the minus, while "-1234" has five and its first group is
    // "-1".
    const std::pair<Money, const char*> cases[] = {
        {money("1234567.5"), "1 234 567.50р."},
        {money("1500"), "1 500.00р."},
        {money("0.004"), "0.00р."},
        {money("-123.5"), "- 123.50р."},   // the minus counts as a digit
        {money("-1234"), "-1 234.00р."},
        {money("-12.3"), "-12.30р."},
        {money("999.995"), "1 000.00р."},  // the half kopeck goes to the even count
        {money("0.005"), "0.00р."},
        {money("0.015"), "0.02р."},
        {money("-0.015"), "-0.02р."},
        {money("123"), "123.00р."},
        {money("100000"), "100 000.00р."},
        {Money::fromRaw(std::numeric_limits<std::int64_t>::max()), "922 337 203 685 477.58р."}, // exact to the last kopeck
    };
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(formatMoney(amount), text) << amount.toString();
}

TEST(Utilities, RoundHalfUp)
{
    struct Case {
        // The number of decimals to keep. A negative one rounds to the left of the point: with -1,
        // 1235 gives 1240 and 1234 gives 1230.
        int n;
        double x;
        double expected;
    };
    const Case cases[] = {
        {2, 2.675, 2.68}, // 267.4999… + 0.5 is taken as money first
        {0, 2.5, 3},
        {0, -1.5, -1},
        {0, -1.6, -2},   // floor, not truncation: a negative amount rounds correctly
        {0, -1.4, -1},
        {0, -0.5, 0},
        {2, -2.675, -2.67},
        {1, 0.05, 0.1},
        {-1, 1234, 1230},
        {-1, 1235, 1240},
    };
    // This comparison treats 0 and -0 as equal, so the sign of a zero result is not checked here.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundHalfUp(static_cast<std::int8_t>(c.n), c.x), c.expected) << c.n << ", " << c.x;

    EXPECT_EQ(roundKopecksHalfUp(money("2.675")), money("2.68"));
    EXPECT_EQ(roundKopecksHalfUp(money("-1.005")), money("-1"));
    EXPECT_EQ(roundKopecksHalfUp(money("-1.006")), money("-1.01"));
    // Beyond the money range the conversion fails.
    EXPECT_THROW(roundHalfUp(0, 1e15), std::range_error);
    // This amount fits into Money by itself, but its hundredfold, 930 000 000 000 000, is above
    // the largest amount of about 922 337 203 685 477, so counting it in kopecks overflows and has
    // to throw.
    EXPECT_THROW(roundKopecksHalfUp(Money::fromRubles(9'300'000'000'000)), std::range_error);
}

TEST(Utilities, AgeAndMonthEnd)
{
    // In a year without 29 February the birthday counts from 1 March, so on 28 February 2018 the
    // age is still 17. A date before the birth gives 0, not a negative age.
    const DateTime leapBirth = DateTime::fromDate(2000, 2, 29);
    EXPECT_EQ(ageInYears(leapBirth, DateTime::fromDate(2018, 2, 28)), 17);
    EXPECT_EQ(ageInYears(leapBirth, DateTime::fromDate(2018, 3, 1)), 18);
    EXPECT_EQ(ageInYears(leapBirth, DateTime::fromDate(1999, 5, 1)), 0);
    EXPECT_EQ(ageInYears(DateTime::fromDate(1980, 6, 15), DateTime::fromDate(2020, 6, 15)), 40);
    // The time of day adds nothing: a minute before midnight on the eve of the birthday the age is
    // still 39.
    EXPECT_EQ(ageInYears(DateTime::fromDate(1980, 6, 15), DateTime::fromDateTime(2020, 6, 14, 23, 59, 0)), 39);

    // The result is a bare date: 12:30 on 31 December comes back as that day with no time.
    const std::pair<DateTime, DateTime> ends[] = {
        {DateTime::fromDate(2024, 2, 15), DateTime::fromDate(2024, 2, 29)},
        {DateTime::fromDate(2100, 2, 15), DateTime::fromDate(2100, 2, 28)},
        {DateTime::fromDate(2000, 2, 1), DateTime::fromDate(2000, 2, 29)},
        {DateTime::fromDate(2024, 4, 1), DateTime::fromDate(2024, 4, 30)},
        {DateTime::fromDateTime(2023, 12, 31, 12, 30, 0), DateTime::fromDate(2023, 12, 31)},
    };
    for (const auto& [date, end] : ends)
        EXPECT_EQ(monthEndDate(date), end) << date.toDateTimeText();
}

// The two day counts part only before 30.12.1899, where a time of day is
// kept apart from a negative day count.
TEST(Utilities, DayCounts)
{
    // One count cuts the fraction off and the other rounds down: -1.25 gives -1 and -2, and -0.5
    // gives 0 and -1. A whole -1 is the same in both.
    const std::tuple<double, std::int64_t, std::int64_t> cases[] = {
        {45000.75, 45000, 45000}, {45000, 45000, 45000}, {0.5, 0, 0}, {-1, -1, -1}, {-1.25, -1, -2}, {-0.5, 0, -1},
    };
    for (const auto& [days, datePart, floored] : cases) {
        EXPECT_EQ(datePartDays(DateTime(days)), datePart) << days;
        EXPECT_EQ(flooredDays(DateTime(days)), floored) << days;
    }
}

TEST(Utilities, TrimAndReverseCountCharacters)
{
    // Control characters such as \x01 are trimmed along with blanks, while the blank between the
    // words stays.
    EXPECT_EQ(trimText(" \t\x01 Приём отчёта \r\n"), "Приём отчёта");
    EXPECT_EQ(trimText(" \r\n "), "");
    // The text is trimmed first and then turned round by characters; reversing bytes would break
    // each Cyrillic letter.
    EXPECT_EQ(reverseText(" Абв1 "), "1вбА");
    EXPECT_EQ(reverseText("Ё"), "Ё");
}

TEST(Utilities, ExtractMarked)
{
    struct Case {
        const char* source;
        const char* marker;
        const char* delimiter;
        const char* expected;
    };
    // The tail after the last marker is taken first and then cut: "A_1_23=9" leaves "23=9" and
    // then "23". With no delimiter the whole tail is the answer; with no marker the answer is
    // empty, even if a delimiter is there.
    const Case cases[] = {
        {"ABC_12=XY", "_", "=", "12"},
        {"ABC_12", "_", "=", "12"},
        {"ABC12=XY", "_", "=", ""},
        {"A_1_23=9", "_", "=", "23"},           // the last marker counts
        {" Д_ЛПУ=1=2 ", " _ ", "=", "ЛПУ=1"},    // cut at the tail's last delimiter; all three trimmed
        {"ABC_", "_", "=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractMarked(c.source, c.marker, c.delimiter), c.expected) << c.source;
}

TEST(Utilities, DigitsAndReplacement)
{
    EXPECT_EQ(digitsOnly("1.-2 3"), "123");
    EXPECT_EQ(digitsOnly("№ 45а6"), "456");
    EXPECT_EQ(digitsOnly(""), "");
    EXPECT_TRUE(isDigitChar(U'5'));
    EXPECT_FALSE(isDigitChar(U'a'));
    EXPECT_FALSE(isDigitChar(U'\u0663')); // a digit of another script

    EXPECT_EQ(replaceAll("A00.0+A00.0", "A00", "B"), "B.0+B.0");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa"); // the replacement is not searched again
    EXPECT_EQ(replaceAll("K25*", "*", ""), "K25");
    // An empty search text has to leave the source as it is, since it would otherwise match at
    // every position.
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("ЁЖ.ЁЖ", "Ж", "ж"), "Ёж.Ёж");
    const std::string longText(300, 'x');
    EXPECT_EQ(replaceAll(longText + "y", "y", "z"), longText + "z");
}

TEST(Utilities, SplitText)
{
    using Parts = std::vector<std::string>;
    // Empty parts are kept, so there is always one part more than there are delimiters: three
    // semicolons give four parts, the last of them empty. An empty text gives one empty part, not
    // an empty list.
    EXPECT_EQ(splitText("t=1,k=2;;t=,k=3;", ';'), (Parts{"t=1,k=2", "", "t=,k=3", ""}));
    EXPECT_EQ(splitText("1/8", '/'), (Parts{"1", "8"}));
    EXPECT_EQ(splitText("", ';'), (Parts{""}));
}

TEST(Utilities, ListSeparators)
{
    // The separators come back in a fixed order, not in that of the text: backslash, underscore
    // and colon come first in the long row, yet the result starts with the comma. A point counts
    // only if the first one stands at either end, so the one in "d.e" is left out.
    const std::pair<const char*, const char*> cases[] = {
        {"A00.1", ""},      // its only point is inside
        {"A00.", "."},
        {".A00", "."},
        {".", "."},
        {"A.B.", ""},       // the first point is neither first nor last
        {"A00,B01;", ",;"},
        {"a\\b_c:d.e,f;", ",:;_\\"},
        {"", ""},
    };
    for (const auto& [text, separators] : cases)
        EXPECT_EQ(listSeparators(text), separators) << text;
}

TEST(Utilities, EnpNumber)
{
    // The text is measured as it stands, in characters: a leading blank counts towards the
    // sixteen, but a text of blanks alone is refused.
    const std::pair<const char*, bool> cases[] = {
        {"1234567890123456", true},
        {"1204567890123456", false},  // third character "0"
        {"123456789012345", false},   // fifteen
        {"12345678901234567", false}, // seventeen
        {"                ", false},  // blank
        {" 234567890123456", true},   // sixteen untrimmed
        {"12Ж4567890123456", true},   // sixteen characters, seventeen bytes
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isEnpNumber(text), expected) << text;
}
