/*
 * Converts between calendar dates, texts and a signed day count whose fraction is the time of day.
 * Building runs through fromDate, which validates and counts the days, and fromDateTime, which
 * adds the time; parse checks a text first and then builds the same way, so a wrong text gives
 * nullopt where wrong numbers throw. Reading goes back through decode, on which the field
 * accessors and the text forms rely. Before day 0 the fraction is subtracted, so the whole part
 * names the day on both sides of the epoch.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace quorin {
namespace {

namespace chr = std::chrono;

// Counting from here makes 01.01.1900 day 2.
constexpr chr::sys_days epoch = chr::sys_days{chr::year{1899} / chr::December / 30};
constexpr double msPerDay = 86400000.0;

bool digitsAt(std::string_view s, size_t pos, size_t n, int& out)
{
    // A text that is too short fails here instead of being read past its end. The result goes to
    // out only after all n characters have proved to be digits.
    if (pos + n > s.size())
        return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// "hh:mm" or "hh:mm:ss" (hours may have one digit) at pos, to the end of the text.
bool parseTime(std::string_view s, int& h, int& m, int& sec)
{
    // The position of the colon is also the number of hour digits, hence 1 or 2.
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2)
        return false;
    if (!digitsAt(s, 0, colon, h) || !digitsAt(s, colon + 1, 2, m))
        return false;
    sec = 0;
    // The minutes end at colon + 3. In "9:30:15" the colon is at 1 and rest is 4, and the seconds
    // must end the text at 7; without that last test trailing characters would pass.
    size_t rest = colon + 3;
    if (rest < s.size()) {
        if (s[rest] != ':' || !digitsAt(s, rest + 1, 2, sec) || rest + 3 != s.size())
            return false;
    }
    return h < 24 && m < 60 && sec < 60;
}

} // namespace

bool DateTime::isLeapYear(int y)
{
    // By the century rule 1900 is no leap year, while 2000 is one.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DateTime::daysInMonth(int y, int m)
{
    static constexpr int table[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        throw std::invalid_argument("Неверный номер месяца");
    return m == 2 && isLeapYear(y) ? 29 : table[m - 1];
}

DateTime DateTime::fromDate(int y, int m, int d)
{
    // The month is tested before daysInMonth is called, which would otherwise throw with its own
    // message.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        throw std::invalid_argument("Неверная дата");
    const chr::sys_days date =
        chr::sys_days{chr::year{y} / chr::month{static_cast<unsigned>(m)} / chr::day{static_cast<unsigned>(d)}};
    return DateTime(static_cast<double>((date - epoch).count()));
}

DateTime DateTime::fromDateTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        throw std::invalid_argument("Неверное время");
    const double base = fromDate(y, mo, d).days();
    const double fraction = ((h * 60.0 + mi) * 60.0 * 1000.0 + s * 1000.0 + ms) / msPerDay;
    // The fraction leads away from zero: 29.12.1899 is day -1 and 06:00 on it is -1.25. Adding
    // would give -0.75, whose whole part is day 0.
    return DateTime(base >= 0 ? base + fraction : base - fraction);
}

DateTime DateTime::now()
{
    // The fields and the milliseconds come from one reading of the clock; a second reading could
    // already fall into the next second.
    const auto stamp = chr::system_clock::now();
    const auto t = chr::system_clock::to_time_t(stamp);
    const auto ms = chr::duration_cast<chr::milliseconds>(stamp.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    return fromDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, static_cast<int>(ms));
}

DateTime DateTime::today()
{
    return now().datePart();
}

std::optional<DateTime> DateTime::parse(std::string_view text)
{
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    std::string_view rest;
    // The places of the separators choose the form. The length is tested first so that looking at
    // them stays inside the text.
    if (text.size() >= 10 && text[2] == '.' && text[5] == '.') {
        if (!digitsAt(text, 0, 2, d) || !digitsAt(text, 3, 2, m) || !digitsAt(text, 6, 4, y))
            return std::nullopt;
        rest = text.substr(10);
    } else if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        if (!digitsAt(text, 0, 4, y) || !digitsAt(text, 5, 2, m) || !digitsAt(text, 8, 2, d))
            return std::nullopt;
        rest = text.substr(10);
    } else {
        return std::nullopt;
    }
    if (!rest.empty()) {
        if (rest[0] != ' ' && rest[0] != 'T')
            return std::nullopt;
        // A separator must be followed by a time: "05.03.2016 " leaves an empty rest, in which
        // parseTime finds no colon.
        rest = rest.substr(1);
        // Drop a fractional second part of an ISO time ("12:00:00.000").
        if (auto dot = rest.find('.'); dot != std::string_view::npos)
            rest = rest.substr(0, dot);
        if (!parseTime(rest, h, mi, s))
            return std::nullopt;
    }
    // Together with the limits in parseTime this keeps fromDateTime from throwing; the upper year
    // limit holds because four digits end at 9999.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        return std::nullopt;
    return fromDateTime(y, m, d, h, mi, s);
}

DateTime DateTime::datePart() const
{
    // Truncation, not rounding down, finds the day before the epoch too: -1.25 gives -1, where
    // floor would give -2.
    return DateTime(std::trunc(days_));
}

double DateTime::timeFraction() const
{
    return std::fabs(days_ - std::trunc(days_));
}

DateTime::Parts DateTime::decode() const
{
    const double whole = std::trunc(days_);
    // Most times have no exact binary fraction, so it is rounded to whole milliseconds; cutting it
    // off could turn 9:30 into 9:29:59.999.
    long long ms = std::llround(timeFraction() * msPerDay);
    long long dayCount = static_cast<long long>(whole);
    if (ms >= static_cast<long long>(msPerDay)) { // rounding reached midnight
        ms = 0;
        dayCount += days_ >= 0 ? 1 : -1;
    }
    const chr::year_month_day ymd{epoch + chr::days{dayCount}};
    Parts p{};
    p.year = static_cast<int>(ymd.year());
    p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // For 34200000 ms the hour is 9; the 570 whole minutes leave 30 after the remainder by 60.
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

// Each accessor decodes the whole moment again, which is why the text forms below call decode once
// and use its parts.
int DateTime::year() const { return decode().year; }
int DateTime::month() const { return decode().month; }
int DateTime::day() const { return decode().day; }
int DateTime::hour() const { return decode().hour; }
int DateTime::minute() const { return decode().minute; }
int DateTime::second() const { return decode().second; }
int DateTime::millisecond() const { return decode().millisecond; }

std::string DateTime::toDateText() const
{
    const Parts p = decode();
    // The digit writer below has four places for the year and none for a sign, so other years take
    // the formatted way.
    if (p.year < 0 || p.year > 9999) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
        return buf;
    }
    // Written digit by digit: the checks and the acts write dates row after
    // row, and the formatting machinery cost more than the rest of a row.
    std::string text = "00.00.0000";
    const auto put = [&text](std::size_t at, int value, int digits) {
        // Filling from the last place to the first gives short values their leading zeros: 5 in
        // two places becomes "05".
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, p.day, 2);
    put(3, p.month, 2);
    put(6, p.year, 4);
    return text;
}

std::string DateTime::toTimeText() const
{
    const Parts p = decode();
    char buf[16];
    // Milliseconds are cut off, not rounded: 9:05:59.900 reads "9:05:59".
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}

std::string DateTime::toDateTimeText() const
{
    // The test is for an exact zero: one millisecond after midnight still has a fraction and is
    // written with "0:00:00".
    if (timeFraction() == 0)
        return toDateText();
    return toDateText() + ' ' + toTimeText();
}

std::string DateTime::toIsoDate() const
{
    const Parts p = decode();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

std::string DateTime::toIsoDateTime() const
{
    const Parts p = decode();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.millisecond);
    return buf;
}

} // namespace quorin
