/*
 * Rounds money to whole kopecks in integer arithmetic on raw units, 100 to the kopeck; a double is
 * converted to Money first.
 */
#include "budget/RoundKop.h"

namespace quorin::budget {

Money roundKop(Money amount)
{
    const std::int64_t raw = amount.raw();
    const std::int64_t magnitude = raw < 0 ? -raw : raw;
    const std::int64_t kopecks = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    return Money::fromRaw((raw < 0 ? -kopecks : kopecks) * 100);
}

Money roundKop(double amount)
{
    return roundKop(Money::fromDouble(amount));
}

} // namespace quorin::budget
