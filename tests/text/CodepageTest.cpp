#include "platform/text/Codepage.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    EXPECT_FALSE(isValidUtf8("\xE0\x80\xAF")); // an overlong "/"
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate half
}

namespace {

// iconv as the independent reader: the bytes in `from` as `to`, or nullopt
// when iconv refuses them.
std::optional<std::string> viaIconv(const char* to, const char* from, std::string_view in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no such code page");
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

std::string utf8Of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

} // namespace

TEST(Codepage, AgreesWithIconvOnEveryByteAndEveryLetterOfBothCodePages)
{
    const struct {
        const char* name;
        std::string (*from)(std::string_view);
        std::string (*to)(std::string_view);
    } pages[] = {{"CP1251", fromCp1251, toCp1251}, {"CP866", fromCp866, toCp866}};
    for (const auto& page : pages) {
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const auto expected = viaIconv("UTF-8", page.name, byte);
            const auto utf8 = page.from(byte);
            EXPECT_EQ(utf8, expected.value_or("\xEF\xBF\xBD")) << page.name << " byte " << b;
            if (expected) {
                EXPECT_EQ(page.to(utf8), byte) << page.name << " byte " << b; // and back
            }
        }
        // every letter of the Basic Multilingual Plane the code page has, and "?" for the rest
        for (char32_t cp = 1; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000)
                continue;
            const auto utf8 = utf8Of(cp);
            ASSERT_EQ(page.to(utf8), viaIconv(page.name, "UTF-8", utf8).value_or("?"))
                << page.name << " U+" << std::hex << static_cast<unsigned>(cp);
        }
    }
}

// Texts are decoded in runs: each byte reads the same wherever it stands in a
// longer text of blanks, letters and other bytes.
TEST(Codepage, DecodesEveryByteAlikeAtEveryPlaceOfALongerText)
{
    for (const auto from : {fromCp1251, fromCp866}) {
        std::string text;
        std::string expected;
        for (int b = 255; b >= 0; --b) {
            const std::string byte(1, static_cast<char>(b));
            for (const std::string& part : {byte, std::string(b % 11, ' '), std::string("\xC0" "ab", b % 3)}) {
                text += part;
                for (const char c : part)
                    expected += from(std::string(1, c));
            }
            ASSERT_EQ(from(text), expected) << "up to byte " << b;
        }
    }
}

// Texts are encoded in runs of ASCII: each character reads the same wherever
// it stands, and a buffer shorter than the text takes its first bytes and
// learns the whole length, wherever the run is cut.
TEST(Codepage, EncodesEveryCharacterAlikeAtEveryPlaceAndIntoEveryCapacity)
{
    const std::vector<std::string> parts = {"a", "Ж", "ё", "№", "\xE4\xB8\xAD", "\xD0", "\xC0\xAF", "\x7F", " ",
                                            "\xF0\x9F\x98\x80"};
    std::string text;
    std::string expected;
    for (std::size_t round = 0; round < 60; ++round) {
        for (const auto& part : {parts[round % parts.size()], std::string(round % 13, 'x')}) {
            text += part;
            for (const std::string_view c : characters(part))
                expected += toCp1251(c);
        }
        ASSERT_EQ(toCp1251(text), expected) << "round " << round;
        for (std::size_t capacity = 0; capacity <= expected.size() + 1; ++capacity) {
            std::string out(capacity, '#');
            ASSERT_EQ(toCp1251(text, out.data(), capacity), expected.size()) << "round " << round;
            const std::size_t written = std::min(capacity, expected.size());
            ASSERT_EQ(out, expected.substr(0, written) + std::string(capacity - written, '#'))
                << "round " << round << ", capacity " << capacity;
        }
    }
}

TEST(Codepage, ABrokenUtf8SequenceCostsOneQuestionMarkAndNothingAfterIt)
{
    EXPECT_EQ(toCp1251("\xD0" "A"), "?A");       // a lead byte without its continuation
    EXPECT_EQ(toCp1251("\xE2\x84"), "?\x3F");     // cut short at the end
    EXPECT_EQ(toCp1251("\xC0\xAF" "b"), "??b");  // an overlong "/"
    EXPECT_EQ(toCp1251("\xED\xA0\x80"), "???");  // a surrogate half
    EXPECT_EQ(toCp1251("\xF0\x9F\x98\x80" "!"), "?!"); // a letter beyond the code page
}
