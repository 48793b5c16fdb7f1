/*
 * Checks an amount held as a whole count of ten-thousandths: conversion from double, its range and
 * its text.
 */
#include "platform/core/Money.h"

#include <gtest/gtest.h>
#include <stdexcept>

using quorin::Money;

TEST(Money, ConvertsFromDoubleWithTiesToEven)
{
    // 1500.5 gives the count 15005000; 1.23456 gives 12345.6, rounded to 12346.
    struct Case { double value; std::int64_t raw; };
    const Case cases[] = {
        {1500.5, 15005000},
        {0.00005, 0},   // a tie goes to the even count
        {1.23456, 12346},
        {-2.5, -25000},
        {0.1 + 0.2, 3000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::fromDouble(c.value).raw(), c.raw) << c.value;
}

TEST(Money, RefusesValuesOutsideItsRange)
{
    // 1e15 would need a count of 1e19, beyond the 64-bit limit of about 9.22e18; 9.2e14 needs
    // 9.2e18 and fits.
    EXPECT_THROW(Money::fromDouble(1e15), std::range_error);
    EXPECT_THROW(Money::fromDouble(-1e15), std::range_error);
    EXPECT_NO_THROW(Money::fromDouble(9.2e14));
}

TEST(Money, WritesPlainDecimalText)
{
    EXPECT_EQ(Money::fromDouble(1500.5).toString(), "1500.5");
    EXPECT_EQ(Money::fromDouble(-3).toString(), "-3");
    EXPECT_EQ(Money::fromRaw(1).toString(), "0.0001");
    EXPECT_EQ(Money::fromRaw(-1).toString(), "-0.0001");
    EXPECT_EQ((Money::fromRubles(2) + Money::fromRaw(5)).toString(), "2.0005");
}
