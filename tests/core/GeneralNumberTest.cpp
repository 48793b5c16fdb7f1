/*
 * Checks the shortest general text of a double, at most 15 significant digits.
 */
#include "platform/core/GeneralNumber.h"

#include <gtest/gtest.h>

namespace {

using quorin::generalNumberText;

TEST(GeneralNumber, AtMostFifteenSignificantDigits)
{
    // The bounds of the plain form are tested from both sides: 0.00001 stays plain and 0.000001
    // becomes 1E-6; fifteen digits stay plain and 1e15 takes an exponent.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1500.5, "1500.5"},   {18, "18"},
        {-123.5, "-123.5"},   {0.1 + 0.2, "0.3"}, // 15 significant digits hide the binary noise
        {10000.5, "10000.5"}, {1234567.891, "1234567.891"},
        {0.00001, "0.00001"}, {0.000001, "1E-6"},
        {1e15, "1E15"},       {123456789012345, "123456789012345"},
        {-0.0, "0"},          {2.5e-7, "2.5E-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalNumberText(c.value), c.text) << c.value;
}

} // namespace
