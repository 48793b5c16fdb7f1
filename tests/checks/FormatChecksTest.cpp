#include "checks/FormatChecks.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quorin::checks;

TEST(FormatChecks, EveryPatternOfBothTablesCompiles)
{
    auto compileAll = [](const auto& table) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_NO_THROW(matchesWholePattern("", table[i].series)) << "type " << i + 1;
            EXPECT_NO_THROW(matchesWholePattern("", table[i].number)) << "type " << i + 1;
        }
    };
    compileAll(docCheckPatterns);
    compileAll(docValidatorPatterns);
}

TEST(FormatChecks, DocumentFormatAndValidator)
{
    struct Case {
        int type;
        const char* series;
        const char* number;
        bool format;    // checkDocFormat
        bool validator; // checkDocumentSeriesNumber
    };
    const Case cases[] = {
        {14, "45 06", "123456", true, true},
        {14, "4506", "123456", false, false},
        {14, "45\t06", "123456", true, false}, // \s takes a tab, \x20 only a blank
        {26, "", "123456", true, true},
        {26, "А", "123456", false, false},
        {26, "", "12345", false, false},
        {19, "", "", true, false}, // the validator never checks 19 and 20
        {19, "1", "", false, false},
        {20, "", "1", false, false},
        {3, "XII-АБ", "123456", true, true},
        {3, "XII-AB", "123456", false, false}, // Latin letters after the dash
        {1, "ХI-АБ", "123456", false, true},   // Cyrillic Х only the validator takes
        {6, "ЯЖ", "123456", true, true},
        {6, "ЁЖ", "123456", false, false}, // Ё lies outside А-Я
        {6, "аб", "123456", false, false}, // patterns are case-sensitive
        {6, "АБ", "000000", true, false},  // one repeated character
        {6, "АБ", "000001", true, true},
        {2, "абв12", "1234567", true, false}, // lower case only in the checks' pattern
        {2, "AB-1,2", "12", false, true},  // "," and "-" are literal in the validator's class
        {2, "АB", "12", false, false}, // Cyrillic and Latin mixed
        {9, "", "1", true, false},     // a one-digit number is one character repeated
        {25, "АБ", "1234567", true, true},
        {25, "1А", "1234567", true, false},
        {27, "AB12", "123456789012", true, true},
        {28, "AB12", "123456789012", true, false}, // beyond the validator's table
        {29, "Ab", "1", true, false},
        {0, "", "", false, false},
        {30, "", "", false, false},
        {-1, "", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkDocFormat(c.type, c.series, c.number), c.format)
            << "type " << c.type << " '" << c.series << "' '" << c.number << "'";
        EXPECT_EQ(checkDocumentSeriesNumber(c.type, c.series, c.number), c.validator)
            << "type " << c.type << " '" << c.series << "' '" << c.number << "'";
    }
}

TEST(FormatChecks, WholePatternAndRepeatedCharacter)
{
    EXPECT_TRUE(matchesWholePattern("", "^$"));
    EXPECT_FALSE(matchesWholePattern("1", "^$"));
    EXPECT_FALSE(matchesWholePattern("", R"(\d{6})"));
    EXPECT_FALSE(matchesWholePattern("123", R"(\d{2})")); // found, but not the whole text
    EXPECT_TRUE(matchesWholePattern("ЯЖ", "[А-Я]{2}"));  // two characters, four bytes
    EXPECT_FALSE(matchesWholePattern("١٢٣٤٥٦", R"(\d{6})")); // only ASCII digits are digits
    EXPECT_THROW(matchesWholePattern("x", "[a-"), std::regex_error);

    EXPECT_TRUE(isOneCharacterRepeated("ааааа"));
    EXPECT_TRUE(isOneCharacterRepeated("ААААА"));
    EXPECT_TRUE(isOneCharacterRepeated("аАаАа"));
    EXPECT_TRUE(isOneCharacterRepeated("ёЁ"));
    EXPECT_TRUE(isOneCharacterRepeated("xX"));
    EXPECT_FALSE(isOneCharacterRepeated("ааааб"));
    EXPECT_FALSE(isOneCharacterRepeated("000001"));
    EXPECT_FALSE(isOneCharacterRepeated(""));
}

TEST(FormatChecks, VmpTicketAndKsgCode)
{
    struct Ticket { const char* number; bool valid; };
    const Ticket tickets[] = {
        {"12.3456.78901.234", true},
        {"12345678901234", true},
        {"12-3456-78901-234", true},
        {"12Ж3456Ж78901Ж234", true}, // a separator is any one character
        {"1234567890123", false},
        {"1A.3456.78901.234", false},
        {"12..3456.78901.234", false},
        {"", false},
    };
    for (const auto& t : tickets)
        EXPECT_EQ(checkVmpTicket(t.number), t.valid) << t.number;

    struct Ksg { const char* code; const char* kind; };
    const Ksg codes[] = {
        {"ds18.001", "0"}, {"st02.003", "0"}, {"st38.001.1", "1"}, {"st12.013.4", "1"},
        {"st1.001", ""},   {"ST02.003", ""},  {"st02.003 ", ""},   {"st02.003.12", ""},
    };
    for (const auto& k : codes)
        EXPECT_EQ(ksgCodeKind(k.code), k.kind) << k.code;
}
