/*
 * Pins down the helpers for UTF-8 strings: folding of case, trimming, walking by character, and
 * conversion to UTF-16 and wide strings. The ASCII folding touches only A to Z and a to z, while
 * the letter folding also maps Cyrillic, and the text maps are checked against the maps for a
 * single character. Malformed bytes run through the tests: case mapping keeps them, counting takes
 * each as one character, and the conversions put U+FFFD in their place.
 */
#include "platform/text/Case.h"
#include "platform/text/Trim.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

using namespace quorin::text;
using namespace std::string_literals;

TEST(TextCase, AsciiFoldingLeavesEveryOtherByteAlone)
{
    EXPECT_EQ(toUpperAscii("stacion.dbf ёж"), "STACION.DBF ёж");
    EXPECT_EQ(toLowerAscii("MTL.DBF ЁЖ"), "mtl.dbf ЁЖ");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Id_Ill", "ID_ILL"));
    // The two differ only in case, but the difference lies outside ASCII, so here they are
    // unequal.
    EXPECT_FALSE(equalsIgnoringAsciiCase("ж", "Ж"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ID", "IDS"));
}

TEST(TextCase, LetterFoldingCoversLatinAndCyrillicCapitals)
{
    EXPECT_EQ(foldCase("ЁЖИК Ab-Я.DBF"), "ёжик ab-я.dbf");
    // The ends of the range U+0400 to U+040F, whose small letters lie 0x50 higher: U+0450 and
    // U+045F.
    EXPECT_EQ(foldCase("ЀЏ"), "ѐџ");
    EXPECT_EQ(foldCase("Ѐ\xD0"), "ѐ\xD0"); // a stray lead byte stays
    // The literal is split because a hex escape would take the following A as one more digit.
    EXPECT_EQ(foldCase("\xFF" "A"), "\xFF" "a");
    EXPECT_TRUE(equalsIgnoringCase("Options", "OPTIONS"));
    EXPECT_TRUE(equalsIgnoringCase("Раздел", "РАЗДЕЛ"));
}

TEST(TextCase, UpperAndLowerCaseOfTheLettersOfWindows1251)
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
        EXPECT_EQ(foldCase(c.upper), c.lower);
    }
    EXPECT_EQ(upperCase("ß ü ☺ ω"), "ß ü ☺ ω"); // not letters of the code page
    EXPECT_EQ(upperCase("a\xD0"), "A\xD0");    // a sequence cut short
    EXPECT_EQ(foldCase("\xD0Z\x90"), "\xD0z\x90");
}

// The texts are mapped byte by byte where they stand; each character must
// still come out as the one-character map gives it, whatever its length, and
// a malformed sequence (overlong, a surrogate, cut short) must stay byte for byte.
TEST(TextCase, TextMapsAgreeWithTheCharacterMapsOverEveryCharacter)
{
    for (char32_t c = 1; c < 0x11000; ++c) {
        // Surrogates are no characters and have no valid UTF-8 form; a malformed one is tried
        // below.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string one;
        appendUtf8(one, c);
        std::string folded, upper;
        appendUtf8(folded, foldCase(c));
        appendUtf8(upper, upperCase(c));
        // The letters on both sides must change as well, which shows that the walk finds the right
        // byte again after a character of one to four bytes.
        ASSERT_EQ(foldCase("x" + one + "Z"), "x" + folded + "z") << static_cast<unsigned>(c);
        ASSERT_EQ(upperCase("x" + one + "Z"), "X" + upper + "Z") << static_cast<unsigned>(c);
    }
    for (const std::string& bad : {"\xC0\x80"s, "\xC1\xBF"s, "\xED\xA0\x80"s, "\xE0\x80\x80"s, "\xD0"s,
                                  "\xF4\x90\x80\x80"s, "\x90\xD0"s}) {
        // D0 90 is the capital А and D0 B0 the small one, so a letter stands on each side of the
        // bad bytes and both must still be mapped.
        EXPECT_EQ(foldCase("\xD0\x90" + bad + "A"), "\xD0\xB0" + bad + "a");
        EXPECT_EQ(upperCase("\xD0\xB0" + bad + "a"), "\xD0\x90" + bad + "A");
    }
}

TEST(TextTrim, ControlCharactersAndBlanksOrAGivenSet)
{
    // The s suffix keeps the NUL and what follows it; a plain literal would end there. The blank
    // inside the text stays.
    EXPECT_EQ(trimmed(" \t ГБ №1 \0\r\n"s), "ГБ №1");
    EXPECT_EQ(trimmed(""), "");
    EXPECT_EQ(trimmed(" 12\0 "s, " \0"s), "12");
    // A given set replaces the default one: the tabs stay, and they shield the blanks behind them.
    EXPECT_EQ(trimmed("\t a \t", " "), "\t a \t");
    EXPECT_EQ(trimmed("   ", " "), "");
}

TEST(TextUtf8, WalksCharactersAndCountsStrayBytesAsOne)
{
    struct Case { std::string text; size_t count; };
    for (const Case& c : {Case{"", 0}, Case{"abc", 3}, Case{"Ёж№€😀", 5}, Case{"a\xD0", 2}, Case{"\x80\x80", 2},
                          Case{"\xE2\x82", 2}, Case{"\xC0\x80", 2},
                          Case{"\xE0\x80\xAF", 3} /* overlong */, Case{"\xED\xA0\x80", 3} /* surrogate */,
                          Case{"\xF4\x90\x80\x80", 4} /* beyond U+10FFFF */}) {
        EXPECT_EQ(characterCount(c.text), c.count) << c.text;
        EXPECT_EQ(characters(c.text).size(), c.count) << c.text;
    }
    EXPECT_EQ(firstCharacters("жжжж", 3), "жжж");
    EXPECT_EQ(firstCharacters("жж", 3), "жж");
    // The start counts from 0 and the second number is a length in characters; a length past the
    // end is cut, and a start past the end gives an empty text.
    EXPECT_EQ(characterRange("ёжик", 1, 2), "жи");
    EXPECT_EQ(characterRange("ёж", 1, 5), "ж");
    EXPECT_EQ(characterRange("ёж", 3, 1), "");
    size_t at = 0;
    EXPECT_EQ(nextCodePoint("€x", at), U'€');
    // The euro sign takes three bytes, so the position moves from 0 to 3, onto the x.
    EXPECT_EQ(at, 3u);
    std::string out;
    for (char32_t c : {U'a', U'ж', U'€', U'😀'})
        appendUtf8(out, c);
    EXPECT_EQ(out, "aж€😀");
}

TEST(TextUtf8, Utf16RoundTripAndReplacements)
{
    const std::string text = "Приём 😀 №5";
    EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    // 0x1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D, its lower ten 0x200 give
    // DE00.
    EXPECT_EQ(toUtf16("😀"), std::u16string({char16_t(0xD83D), char16_t(0xDE00)}));
    EXPECT_EQ(toUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(fromUtf16(std::u16string({u'a', char16_t(0xD800), u'b'})), "a\xEF\xBF\xBD" "b");
}

TEST(TextUtf8, WideCharactersForPatterns)
{
    EXPECT_EQ(toWide("aЯё№"), L"aЯё№");
    // Needs a wchar_t of 32 bits, as on Linux; 16 bits could not hold 0x1F600.
    EXPECT_EQ(toWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600))); // four bytes, one character
    EXPECT_EQ(toWide("x\xCF\xF0" "y\xD0"), L"x\uFFFD\uFFFDy\uFFFD");                   // stray and cut-off bytes
    EXPECT_EQ(toWide(""), L"");
}
