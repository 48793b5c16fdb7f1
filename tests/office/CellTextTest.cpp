/*
 * Fixes the conversions between cell values and text, and between cell names and row and column
 * numbers, by fixed examples including the inputs that must be refused.
 */
#include "platform/office/CellRange.h"
#include "platform/office/CellText.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using namespace quorin::office;

TEST(CellText, DatesReadAsDayMonthYear)
{
    // The whole part counts days and the fraction is the time of day: 0.5 gives 12:00:00 and 0.75
    // gives 18:00:00. A value below 1 has no date part, and a whole number shows no time.
    EXPECT_EQ(dateValueText(42064), "01.03.2015");
    EXPECT_EQ(dateValueText(42064.5), "01.03.2015 12:00:00");
    EXPECT_EQ(dateValueText(0.75), "18:00:00");
}

TEST(CellText, OnlyPlainDecimalTextsBecomeNumbers)
{
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"25", 25},
        {"10000.5", 10000.5},
        {"-3", -3},
        {"0", 0},
        {"0.25", 0.25},
        {"1.5E20", 1.5e20},
        {"1E-6", 1e-6},
        {"1234.50", 1234.5},
        {"044525225", std::nullopt},            // a bank code keeps its leading zero
        {"40102810345370000021", std::nullopt}, // a 20-digit account keeps every digit
        {"1234567890123456", std::nullopt},     // 16 digits would lose the last one
        {"1 500", std::nullopt},
        {"1500,5", std::nullopt},
        {"=1+2", std::nullopt},
        {"+5", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"01.03.2015", std::nullopt},
        {"7701234567/770101001", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberFromCellText(c.text), c.number) << '"' << c.text << '"';
}

TEST(CellRange, NamesAndNumbers)
{
    // The row comes first, then the column, both counted from 1. Letters count in 26s without a
    // zero: aa is 26 + 1 = 27, and 703 = 676 + 26 + 1 gives AAA.
    EXPECT_EQ(cellAddress("B4"), (CellAddress{4, 2}));
    EXPECT_EQ(cellAddress("aa10"), (CellAddress{10, 27}));
    EXPECT_EQ(cellRange("A16", "I17"), (CellRange{16, 1, 17, 9}));
    // Corners may come in either order; the range holds the smaller row and column first.
    EXPECT_EQ(cellRange("I17:A16"), (CellRange{16, 1, 17, 9}));
    EXPECT_EQ(cellRange(5, 8, 3, 2), (CellRange{3, 2, 5, 8}));
    EXPECT_EQ(columnName(19), "S");
    EXPECT_EQ(columnName(703), "AAA");
    EXPECT_EQ(rangeName(cellRange("A7:H12")), "A7:H12");
    for (const char* bad : {"", "A", "4", "A0", "A04", "4B", "B-4", "ABCDE1", "A1B"})
        EXPECT_THROW(cellAddress(bad), std::invalid_argument) << bad;
    EXPECT_THROW(cellRange(0, 1, 1, 1), std::invalid_argument);
}

} // namespace
