#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

using namespace quorin::text;

TEST(Codepage, RoundTripsCyrillicThroughBothCodePages)
{
    const std::string utf8 = "Приём отчёта ЛПУ №5, ёЁ";
    EXPECT_EQ(fromCp1251(toCp1251(utf8)), utf8);
    EXPECT_EQ(fromCp866(toCp866(utf8.substr(0, utf8.find("№")))), utf8.substr(0, utf8.find("№")));
    EXPECT_EQ(toCp1251("Я"), "\xDF");
    EXPECT_EQ(toCp866("Я"), "\x9F");
}

TEST(Codepage, GivesDefinedResultsForBytesAndLettersItCannotMap)
{
    EXPECT_EQ(fromCp1251("a\x98" "b"), "a\xEF\xBF\xBD" "b"); // undefined byte reads as U+FFFD
    EXPECT_EQ(toCp1251("a\xE4\xB8\xAD" "b"), "a?b");          // a Chinese letter becomes "?"
    EXPECT_EQ(toCp866("№"), "\xFC");                          // CP866 has the numero sign
    EXPECT_EQ(toCp1251("x\xFF" "y"), "x?y");                  // broken UTF-8 input
}

TEST(Codepage, ChecksUtf8)
{
    EXPECT_TRUE(isValidUtf8("Привет"));
    EXPECT_FALSE(isValidUtf8("\xCF\xF0\xE8")); // Windows-1251 bytes
    EXPECT_FALSE(isValidUtf8("\xD0"));
}

TEST(Codepage, DecodesUtf8IntoWideCharacters)
{
    EXPECT_EQ(toWide("aЯё№"), L"aЯё№");
    EXPECT_EQ(toWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600))); // four bytes, one character
    EXPECT_EQ(toWide("x\xCF\xF0" "y\xD0"), L"x\uFFFD\uFFFDy\uFFFD");                   // stray and cut-off bytes
    EXPECT_EQ(toWide(""), L"");
}
