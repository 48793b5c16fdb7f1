/*
 * Turns amounts into the text of the acts, either rounded and grouped or in general number form.
 */
#include "common/MoneyUtils.h"

#include "common/Rounding.h"
#include "platform/core/GeneralNumber.h"

#include <cstdint>

namespace quorin::common {

std::string formatMoney(Money amount)
{
    const std::int64_t kopecks = kopecksHalfEven(amount);
    const bool negative = kopecks < 0;
    // Negated as unsigned, because negating the lowest int64 value as signed would overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    std::string whole = std::to_string(magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    // The sign goes in before the grouping, which therefore counts it.
    if (negative)
        whole.insert(0, "-");
    // Group from the point leftwards while something stands before the blank.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), " ");
    // The fraction needs its leading zero: 105 kopecks are "1.05р.", not "1.5р.".
    return whole + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction) + "р.";
}

std::string plainAmountText(Money amount)
{
    return generalNumberText(amount.toDouble());
}

} // namespace quorin::common
