/*
 * Runs one table of amounts through the rounding functions and the money formatter, and states the
 * result of each side by side. Some functions take the double itself and others a Money made from
 * it, so a row also shows where that conversion removes binary noise before a half is judged. The
 * rules agree on ordinary amounts and part on halves, above all negative ones.
 */
#include "common/MoneyUtils.h"
#include "common/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin;
using namespace quorin::common;

namespace {

// Equal, and a zero of the same sign (a "-0" would print).
bool same(double a, double b)
{
    // The comparison alone would accept -0 for 0, since the two are equal as doubles.
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

// Every rounding rule on the values where the rules part: halves, negatives,
// the binary noise of a decimal fraction and large amounts.
TEST(Rounding, EachRuleKeepsItsResults)
{
    struct Case {
        double x;
        // A half goes towards the larger number, so -2.675 gives -2.67 and -0.005 gives a plain 0.
        double halfUp;           // roundHalfUp(2, x)
        // Money's text drops trailing zeros: -1.6 stays "-1.6" and a whole ruble has no decimals,
        // unlike the printed form.
        const char* halfUpMoney; // roundKopecksHalfUp
        // A half goes away from zero on both sides: 2.675 gives 2.68 and -2.675 gives -2.68.
        const char* halfAway;    // roundKopecksHalfAwayFromZero
        double plusHalfCut;      // roundKopecksPlusHalfTruncated
        std::int64_t truncated;  // kopecksTruncated
        // On an exact half the even kopeck wins: 28.5 gives 28, 267.5 gives 268 and 50095.5 gives
        // 50096.
        std::int64_t halfEven;   // kopecksHalfEven
        const char* printed;     // formatMoney, which rounds by kopecksHalfEven
    };
    const Case cases[] = {
        {0.285, 0.29, "0.29", "0.29", 0.29, 28, 28, "0.28р."},
        {2.675, 2.68, "2.68", "2.68", 2.68, 267, 268, "2.68р."},
        {-2.675, -2.67, "-2.67", "-2.68", -2.68, -267, -268, "-2.68р."},
        {0.005, 0.01, "0.01", "0.01", 0.01, 0, 0, "0.00р."},
        {-0.005, 0, "0", "-0.01", -0.01, 0, 0, "0.00р."},
        {0.015, 0.02, "0.02", "0.02", 0.02, 1, 2, "0.02р."},
        {-0.015, -0.01, "-0.01", "-0.02", -0.02, -1, -2, "-0.02р."},
        {1.005, 1.01, "1.01", "1.01", 1.01, 100, 100, "1.00р."},
        {-1.005, -1, "-1", "-1.01", -1.01, -100, -100, "-1.00р."},
        {-0.0049, 0, "0", "0", 0, 0, 0, "0.00р."},
        {-0.01, -0.01, "-0.01", "-0.01", -0.01, -1, -1, "-0.01р."},
        {-0.02, -0.02, "-0.02", "-0.02", -0.02, -2, -2, "-0.02р."},
        {-0.125, -0.12, "-0.12", "-0.13", -0.13, -12, -12, "-0.12р."},
        {-1.6, -1.6, "-1.6", "-1.6", -1.6, -160, -160, "-1.60р."},
        {-9.5, -9.5, "-9.5", "-9.5", -9.5, -950, -950, "-9.50р."},
        {-500.950000000001, -500.95, "-500.95", "-500.95", -500.95, -50095, -50095, "- 500.95р."},
        {-500.955, -500.95, "-500.95", "-500.96", -500.96, -50095, -50096, "- 500.96р."},
        {4961.85000000001, 4961.85, "4961.85", "4961.85", 4961.85, 496185, 496185, "4 961.85р."},
        {12345678.905, 12345678.91, "12345678.91", "12345678.91", 12345678.91, 1234567890, 1234567890,
         "12 345 678.90р."},
        {-12345678.905, -12345678.9, "-12345678.9", "-12345678.91", -12345678.91, -1234567890, -1234567890,
         "-12 345 678.90р."},
        // Here x·100 + 0.5 is beyond a double's kopeck: the half is lost.
        {1000000000000.005, 1000000000000, "1000000000000", "1000000000000.01", 1000000000000.01, 100000000000000,
         100000000000000, "1 000 000 000 000.00р."},
    };
    for (const Case& c : cases) {
        // The noise in -500.950000000001 is far below a kopeck and is gone once the value is
        // Money, so it prints as 500.95 with a minus.
        const Money m = Money::fromDouble(c.x);
        EXPECT_TRUE(same(roundHalfUp(2, c.x), c.halfUp)) << c.x;
        EXPECT_EQ(roundKopecksHalfUp(m).toString(), c.halfUpMoney) << c.x;
        EXPECT_EQ(roundKopecksHalfAwayFromZero(m).toString(), c.halfAway) << c.x;
        // The overload for a double has to agree with the one for Money, so callers may use
        // either.
        EXPECT_EQ(roundKopecksHalfAwayFromZero(c.x), roundKopecksHalfAwayFromZero(m)) << c.x;
        EXPECT_TRUE(same(roundKopecksPlusHalfTruncated(c.x), c.plusHalfCut)) << c.x;
        EXPECT_EQ(kopecksTruncated(m), c.truncated) << c.x;
        EXPECT_EQ(kopecksHalfEven(m), c.halfEven) << c.x;
        EXPECT_EQ(formatMoney(m), c.printed) << c.x;
    }
}
