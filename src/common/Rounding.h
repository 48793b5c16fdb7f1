#pragma once

#include "platform/core/Money.h"

#include <cstdint>

// Every rounding of amounts the program has, each once and named for its
// rule. The rules part on halves and on negative amounts, and each caller
// keeps the one its figures have always been made with.
namespace quorin::common {

// x rounded to n decimals (n may be negative), a half going up: the floor of
// x·10ⁿ + 0.5 taken after that sum is converted to a money value, so that
// 2.675 gives 2.68 and −1.6 gives −2. Throws std::range_error when the sum
// lies beyond the money range (about ±9.2·10¹⁴).
double roundHalfUp(std::int8_t n, double x);

// Whole kopecks, a half going up (roundHalfUp with n = 2): −1.005 gives −1.
// Fails like roundHalfUp above about 9.2·10¹² roubles.
Money roundKopecksHalfUp(Money amount);

// Whole kopecks, a half going away from zero, exactly on the four decimals: a
// negative amount is rounded as its magnitude is, so −0.015 gives −0.02.
Money roundKopecksHalfAwayFromZero(Money amount);
Money roundKopecksHalfAwayFromZero(double amount);

// Trunc(x × 100 + 0.5000001) / 100: halves go up for positive amounts; a
// negative amount is rounded as its magnitude is (−0.015 gives −0.02, −1.6
// stays −1.6), and what rounds to nothing is 0.
double roundKopecksPlusHalfTruncated(double x);

// The count of whole kopecks, the fraction cut off towards zero.
std::int64_t kopecksTruncated(Money amount);

// The count of whole kopecks, a half kopeck going to the even count.
std::int64_t kopecksHalfEven(Money amount);

} // namespace quorin::common
