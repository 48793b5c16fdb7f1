#pragma once

#include "platform/core/Money.h"

#include <cstdint>
#include <string>

namespace quorin::common {

// x rounded to n decimals (n may be negative), a half going up: the floor of
// x·10ⁿ + 0.5 taken after that sum is converted to a money value, so that
// 2.675 gives 2.68 and −1.6 gives −2. Throws std::range_error when the sum
// lies beyond the money range (about ±9.2·10¹⁴).
double roundHalfUp(std::int8_t n, double x);

// The amount rounded half up to whole kopecks (roundHalfUp with n = 2); fails
// like roundHalfUp above about 9.2·10¹² roubles.
Money roundMoney2(Money amount);

// The amount in roubles as the acts print it: whole kopecks (a half kopeck goes
// to the even count), "." before two decimals, a blank between groups of three
// digits (a minus sign counts as a digit), then "р.": 1234567.5 gives
// "1 234 567.50р.", −123.5 gives "- 123.50р.".
std::string formatMoney(Money amount);

// An amount as the acts and registers print it unrounded: its general number
// form (GeneralNumber.h) at the four decimals an amount has, so that the
// binary noise of a sum of floating-point costs never shows: 4961.85, not
// 4961.85000000001.
std::string plainAmountText(Money amount);

} // namespace quorin::common
