#pragma once

#include "platform/core/Money.h"

#include <string>

namespace quorin::common {

// The amount in roubles as the acts print it: whole kopecks (kopecksHalfEven of
// Rounding.h), "." before two decimals, a blank between groups of three
// digits (a minus sign counts as a digit), then "р.": 1234567.5 gives
// "1 234 567.50р.", −123.5 gives "- 123.50р.".
std::string formatMoney(Money amount);

// An amount as the acts and registers print it unrounded: its general number
// form (GeneralNumber.h) at the four decimals an amount has, so that the
// binary noise of a sum of floating-point costs never shows: 4961.85, not
// 4961.85000000001.
std::string plainAmountText(Money amount);

} // namespace quorin::common
