#include "platform/core/Money.h"

#include <cmath>
#include <stdexcept>

namespace quorin {

Money Money::fromDouble(double value)
{
    const double scaled = value * scale;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775807.0 || scaled < -9223372036854775808.0)
        throw std::range_error("Значение вне допустимого диапазона денежной суммы");
    return Money(static_cast<std::int64_t>(std::nearbyint(scaled)));
}

std::string Money::toString() const
{
    const bool negative = raw_ < 0;
    // Work in unsigned to survive INT64_MIN.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(raw_) : static_cast<std::uint64_t>(raw_);
    std::string text = std::to_string(magnitude / scale);
    std::uint64_t fraction = magnitude % scale;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction + scale).substr(1); // four digits with leading zeros
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        text += '.' + digits;
    }
    return negative ? '-' + text : text;
}

} // namespace quorin
