/*
 * Writes a double as decimal text in up to two passes: a scientific one rounds the value and
 * yields its exponent, which decides whether that mantissa is used or the value is formatted again
 * in fixed form.
 */
#include "platform/core/GeneralNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quorin {
namespace {

constexpr int significantDigits = 15;

void dropTrailingZeros(std::string& digits)
{
    // Without a point the zeros belong to the number itself: "100" must not become "1".
    if (digits.find('.') == std::string::npos)
        return;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty() && digits.back() == '.')
        digits.pop_back();
}

} // namespace

std::string generalNumberText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Catches negative zero as well, which to_chars would write with a sign.
    if (value == 0)
        return "0";

    // The value rounded to 15 significant digits decides between the fixed
    // and the scientific form.
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                 significantDigits - 1);
    std::string scientific(buffer, written.ptr);
    const auto e = scientific.find('e');
    // Taken after rounding, so 999999999999999.9 already counts as 1E15.
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    if (exponent >= significantDigits || exponent < -5) {
        std::string mantissa = scientific.substr(0, e);
        dropTrailingZeros(mantissa);
        return mantissa + "E" + std::to_string(exponent);
    }
    // 1234.5 has exponent 3 and gets 11 decimals, 15 digits in all, before its zeros are dropped.
    const int decimals = significantDigits - 1 - exponent;
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string fixed(buffer, written.ptr);
    dropTrailingZeros(fixed);
    return fixed == "-0" ? "0" : fixed;
}

} // namespace quorin
