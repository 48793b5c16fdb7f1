#include "common/Rounding.h"

#include <cmath>
#include <cstdlib>

namespace quorin::common {

double roundHalfUp(std::int8_t n, double x)
{
    const double p = std::pow(10.0, n);
    const Money sum = Money::fromDouble(x * p + 0.5); // the money step absorbs 2.675·100 = 267.4999…
    // Floor, not truncation: a negative sum must go down to stay "half up".
    std::int64_t whole = sum.raw() / Money::scale;
    if (sum.raw() % Money::scale < 0)
        --whole;
    return static_cast<double>(whole) / p;
}

Money roundKopecksHalfUp(Money amount)
{
    return Money::fromDouble(roundHalfUp(2, amount.toDouble()));
}

Money roundKopecksHalfAwayFromZero(Money amount)
{
    const std::int64_t raw = amount.raw();
    const std::int64_t magnitude = raw < 0 ? -raw : raw;
    const std::int64_t kopecks = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    return Money::fromRaw((raw < 0 ? -kopecks : kopecks) * 100);
}

Money roundKopecksHalfAwayFromZero(double amount)
{
    return roundKopecksHalfAwayFromZero(Money::fromDouble(amount));
}

double roundKopecksPlusHalfTruncated(double x)
{
    // A negative amount as its magnitude, so that an exact -1.60 stays -1.60;
    // nothing left is a plain 0, which never prints as "-0".
    const double magnitude = std::trunc(std::fabs(x) * 100 + 0.5000001) / 100;
    return x < 0 && magnitude != 0 ? -magnitude : magnitude;
}

std::int64_t kopecksTruncated(Money amount)
{
    return amount.raw() / 100;
}

std::int64_t kopecksHalfEven(Money amount)
{
    // Exact integers: the raw value has four decimals.
    const std::int64_t raw = amount.raw();
    std::int64_t kopecks = raw / 100;
    const std::int64_t rest = raw % 100;
    if (std::llabs(rest) > 50 || (std::llabs(rest) == 50 && kopecks % 2 != 0))
        kopecks += rest < 0 ? -1 : 1;
    return kopecks;
}

} // namespace quorin::common
