/*
 * Runs upperCase and lowerCase over one table read in both directions, then over characters and
 * broken UTF-8 that must come through unchanged.
 */
#include "platform/text/LetterCase.h"

#include <gtest/gtest.h>

namespace {

using namespace quorin::text;

TEST(LetterCase, LatinAndCyrillicLettersOfWindows1251)
{
    const struct {
        const char* lower;
        const char* upper;
    } cases[] = {
        {"abc xyz", "ABC XYZ"},
        {"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"ёђѓєѕіїјљњћќўџґ", "ЁЂЃЄЅІЇЈЉЊЋЌЎЏҐ"},
        {"щёголев-иванов 2 №5 «ок»", "ЩЁГОЛЕВ-ИВАНОВ 2 №5 «ОК»"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upperCase(c.lower), c.upper);
        EXPECT_EQ(lowerCase(c.upper), c.lower);
    }
}

TEST(LetterCase, OtherCharactersAndBrokenBytesStayAsTheyAre)
{
    EXPECT_EQ(upperCase("ß ü ☺ ω"), "ß ü ☺ ω"); // not letters of the code page
    EXPECT_EQ(upperCase("a\xD0"), "A\xD0");    // a sequence cut short
    // Z is no continuation byte, so D0 stands alone and Z is still lowered; the 90 at the end has
    // no lead byte.
    EXPECT_EQ(lowerCase("\xD0Z\x90"), "\xD0z\x90");
}

} // namespace
