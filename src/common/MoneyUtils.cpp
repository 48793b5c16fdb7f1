#include "common/MoneyUtils.h"

#include "platform/core/GeneralNumber.h"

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

Money roundMoney2(Money amount)
{
    return Money::fromDouble(roundHalfUp(2, amount.toDouble()));
}

std::string formatMoney(Money amount)
{
    // Kopecks with a half going to the even count, in exact integers (the raw
    // value has four decimals).
    const std::int64_t raw = amount.raw();
    std::int64_t kopecks = raw / 100;
    const std::int64_t rest = raw % 100;
    if (std::llabs(rest) > 50 || (std::llabs(rest) == 50 && kopecks % 2 != 0))
        kopecks += rest < 0 ? -1 : 1;

    const bool negative = kopecks < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    std::string whole = std::to_string(magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    if (negative)
        whole.insert(0, "-");
    // Group from the point leftwards while something stands before the blank.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), " ");
    return whole + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction) + "р.";
}

std::string plainAmountText(Money amount)
{
    return generalNumberText(amount.toDouble());
}

} // namespace quorin::common
