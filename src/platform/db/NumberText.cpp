/*
 * Turns texts into integers, doubles, money and scaled decimals, and doubles back into texts,
 * through std::from_chars and std::to_chars, so no locale changes the decimal point. The parsers
 * trim blanks first and answer nullopt for a text they can't take. Values are built in integers
 * where the form allows it; parseInt and parseMoney go through parseDouble for other forms, such
 * as "1e3". The functions share no state and can be called in any order.
 */
#include "platform/db/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorin::db::detail {

namespace {

// An empty text is no number here, so parseMoney and scaleDecimal test for an empty part
// themselves to take ".5" and "5.".
bool isDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::optional<std::int64_t> parseInt(std::string_view text)
{
    text = trimBlanks(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (isDigits(digits)) {
        std::int64_t v = 0;
        // from_chars takes a minus but no plus, so only the plus is cut. The minus stays with the
        // digits because the lowest int64 has no positive counterpart to negate.
        std::string_view body = text.front() == '+' ? text.substr(1) : text;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        // Digits beyond 64 bits end here and are not tried as a double, which would round them.
        if (ec != std::errc() || end != body.data() + body.size())
            return std::nullopt;
        return v;
    }
    // "12.000", as a NUMERIC with a scale prints a whole number
    if (auto d = parseDouble(text); d && std::trunc(*d) == *d)
        return roundToInt(*d);
    // A fraction other than zero is refused, not rounded: "12.5" ends here.
    return std::nullopt;
}

std::optional<double> parseDouble(std::string_view text)
{
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // from_chars would take "inf" and "nan"; a number needs a digit
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '-' && c != '.' && c != 'e' && c != 'E' && c != '+')
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses a text that only starts as a number: "1-2" stops at the minus. "1e999"
    // fails as out of range.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<Money> parseMoney(std::string_view text)
{
    text = trimBlanks(text);
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const auto dot = body.find('.');
    const std::string_view whole = body.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
    // Fourteen whole digits and four decimals make at most eighteen digits, which int64 holds, so
    // the sums below need no overflow check. Longer texts and exponents take the double's way.
    const bool plain = (whole.empty() || isDigits(whole)) && (fraction.empty() || isDigits(fraction)) &&
                       !(whole.empty() && fraction.empty()) && fraction.size() <= 4 && whole.size() <= 14;
    if (!plain) {
        auto d = parseDouble(text);
        if (!d)
            return std::nullopt;
        try {
            return Money::fromDouble(*d);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    std::int64_t raw = 0;
    for (char c : whole)
        raw = raw * 10 + (c - '0');
    std::int64_t frac = 0;
    // Missing decimals count as zeros: ".5" gives 5000 and ".05" gives 500.
    for (std::size_t i = 0; i < 4; ++i)
        frac = frac * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    raw = raw * Money::scale + frac;
    // The sign is applied last, so "-0.5" keeps its minus though its whole part is zero.
    return Money::fromRaw(negative ? -raw : raw);
}

std::optional<std::int64_t> scaleDecimal(std::string_view text, int decimals)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !isDigits(whole)) ||
        (!fraction.empty() && !isDigits(fraction)) || decimals < 0)
        return std::nullopt;
    std::int64_t n = 0;
    // After an overflow n holds a wrapped value, so a false result must end the parse at once.
    auto push = [&](char digit) { return !__builtin_mul_overflow(n, 10, &n) && !__builtin_add_overflow(n, digit - '0', &n); };
    for (char c : whole)
        if (!push(c))
            return std::nullopt;
    // Takes exactly `decimals` digits, padding with zeros: "1.5" with 4 decimals gives 15000.
    // "1.005" with 2 gives 100 here, and the 5 left over makes it 101.
    for (int i = 0; i < decimals; ++i)
        if (!push(static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] : '0'))
            return std::nullopt;
    // the first digit dropped decides: five or more rounds away from zero
    if (static_cast<std::size_t>(decimals) < fraction.size() && fraction[static_cast<std::size_t>(decimals)] >= '5')
        if (__builtin_add_overflow(n, 1, &n))
            return std::nullopt;
    return negative ? -n : n;
}

std::string plainDouble(double value)
{
    // Without an exponent the largest double takes 309 digits and the smallest ones over 320
    // characters, so the buffer must stay this long.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    (void)ec;
    return std::string(buf, end);
}

std::optional<std::int64_t> roundToInt(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value); // the default rounding mode: ties to even
    // Both bounds are 2^63 as a double. The lower one is itself an int64 and passes; the upper one
    // is one too many. A cast outside them would be undefined.
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

std::string formatDouble(double value)
{
    // An exponent is used when that is shorter, 1e20 giving "1e+20", so even the longest result
    // has some two dozen characters.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

} // namespace quorin::db::detail
