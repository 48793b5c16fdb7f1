#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// A moment as a day count from 30.12.1899 with the time of day as the fraction,
// the form in which the program's dates are kept and compared. Day 0 is the
// "empty" date of the original data.
class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : days_(days) {}

    // Throws std::invalid_argument for a date that does not exist.
    static DateTime fromDate(int year, int month, int day);
    static DateTime fromDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
    static DateTime now();
    static DateTime today();

    // Parses "dd.mm.yyyy" (optionally followed by " hh:mm[:ss]") and "yyyy-mm-dd"
    // (optionally followed by "T" or " " and "hh:mm[:ss]"); nullopt when the text
    // is not such a date.
    static std::optional<DateTime> parse(std::string_view text);

    constexpr double days() const { return days_; }
    DateTime datePart() const;       // time of day dropped
    double timeFraction() const;     // 0 <= fraction < 1

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;

    // "dd.mm.yyyy", the short date form of the program's texts.
    std::string toDateText() const;
    // "H:mm:ss" (hours without a leading zero), the long time form.
    std::string toTimeText() const;
    // "dd.mm.yyyy H:mm:ss", the default date-and-time form; the time is left
    // out when it is midnight.
    std::string toDateTimeText() const;
    // "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss.zzz", for databases and files.
    std::string toIsoDate() const;
    std::string toIsoDateTime() const;

    DateTime addDays(int n) const { return DateTime(days_ + n); }

    constexpr auto operator<=>(const DateTime&) const = default;

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

private:
    struct Parts { int year, month, day, hour, minute, second, millisecond; };
    Parts decode() const;
    double days_ = 0;
};

} // namespace quorin
