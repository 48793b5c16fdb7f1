/*
 * Decides whether identifiers have the right shape by running regular expressions over their
 * characters. Document series and numbers have two separate routes, each with its own table
 * indexed by type - 1: one searches with anchored patterns, the other matches the whole text and
 * also refuses a number made of one repeated character. Ticket numbers and KSG codes take the
 * searching route with fixed patterns. Both routes get their expressions from one cache behind a
 * mutex, which is the only state kept between calls.
 */
#include "checks/FormatChecks.h"

#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <map>
#include <mutex>
#include <regex>

namespace quorin::checks {

// clang-format off
const std::array<DocPatterns, 29> docCheckPatterns = {{
    /*  1 */ {R"(^[IVXLC]+\-[А-Я]{2}$)", R"(^[0-9]{6}$)"},
    /*  2 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,7}[0-9]{1}$)"},
    /*  3 */ {R"(^[IVXLC]+\-[А-Я]{2}$)", R"(^[0-9]{6}$)"},
    /*  4 */ {R"(^[А-Я]{2}$)", R"(^[0-9]{7}$)"},
    /*  5 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,7}[0-9]{1}$)"},
    /*  6 */ {R"(^[А-Я]{2}$)", R"(^[0-9]{6}$)"},
    /*  7 */ {R"(^[А-Я]{2}$)", R"(^[0-9]{6}[0-9]{0,1}$)"},
    /*  8 */ {R"(^[0-9]{2}$)", R"(^[0-9]{7}$)"},
    /*  9 */ {R"(^[а-яА-Я\d]*$|^[a-zA-Z\d]*$)", R"(^[0-9]{0,11}[0-9]$)"},
    /* 10 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 11 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 12 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 13 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 14 */ {R"(^[0-9]{2}[\s][0-9]{2}$)", R"(^[0-9]{6}[0-9]{0,1}$)"},
    /* 15 */ {R"(^[0-9]{2}$)", R"(^[0-9]{7}$)"},
    /* 16 */ {R"(^[А-Я]{2}$)", R"(^[0-9]{6}[0-9]{0,1}$)"},
    /* 17 */ {R"(^[А-Я]{2}$)", R"(^[0-9]{6}$)"},
    /* 18 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,8}[0-9]{1}$)"},
    /* 19 */ {R"(^$)", R"(^$)"},
    /* 20 */ {R"(^$)", R"(^$)"},
    /* 21 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 22 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 23 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 24 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 25 */ {R"(^[а-яА-Яa-zA-Z\d]{2}$)", R"(^[0-9]{7}$)"},
    /* 26 */ {R"(^$)", R"(^[0-9]{6}$)"},
    /* 27 */ {R"(^[а-яА-Я\d]+$|^[a-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 28 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
    /* 29 */ {R"(^[а-яА-Яa-zA-Z\d]+$)", R"(^[0-9]{0,11}[0-9]{1}$)"},
}};

// A "," inside brackets is a literal comma.
const std::array<DocPatterns, 27> docValidatorPatterns = {{
    /*  1 */ {R"([I,V,X,L,C,1,У,Х,Л,С]{1,4}-[А-Я]{2})", R"(\d{6})"},
    /*  2 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /*  3 */ {R"([I,V,X,L,C,1,У,Х,Л,С]{1,4}-[А-Я]{2})", R"(\d{6})"},
    /*  4 */ {R"([А-Я]{2})", R"(\d{7})"},
    /*  5 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /*  6 */ {R"([А-Я]{2})", R"(\d{6})"},
    /*  7 */ {R"([А-Я]{2})", R"(\d{6,7})"},
    /*  8 */ {R"(\d{2})", R"(\d{7})"},
    /*  9 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,10})"},
    /* 10 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /* 11 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /* 12 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /* 13 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,8})"},
    /* 14 */ {R"(\d{2}\x20\d{2})", R"(\d{6,7})"},
    /* 15 */ {R"(\d{2})", R"(\d{7})"},
    /* 16 */ {R"([А-Я]{2})", R"(\d{6,7})"},
    /* 17 */ {R"([А-Я]{2})", R"(\d{6})"},
    /* 18 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,10})"},
    /* 19 */ {R"(.*)", R"(.*)"},
    /* 20 */ {R"(.*)", R"(.*)"},
    /* 21 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,12})"},
    /* 22 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,12})"},
    /* 23 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,12})"},
    /* 24 */ {R"([A-ZА-Я,0-9,\x20,-]*)", R"(\d{1,12})"},
    /* 25 */ {R"(\d{2}|[А-Я]{2})", R"(\d{7})"},
    /* 26 */ {R"(^$)", R"(\d{6})"},
    /* 27 */ {R"([A-Z,0-9,\x20,-]*|[А-Я,0-9,\x20,-]*)", R"(\d{1,12})"},
}};
// clang-format on

namespace {

// Each ".?" takes one character of any kind or none, independently of the others: 12345678901234
// passes, and so does 12 3456.78901234.
constexpr std::string_view vmpTicketPattern = R"(^\d{2}.?\d{4}.?\d{5}.?\d{3}$)";
constexpr std::string_view ksgCodePattern = R"(^(st|ds)\d{2}\.\d{3}$)";
// Both KSG patterns end right after their last digit, so no code fits both: st12.013.4 fails the
// one above because of its tail, and st12.013 fails this one.
constexpr std::string_view ksgSubgroupCodePattern = R"(^(st|ds)\d{2}\.\d{3}\.\d$)";

// Each pattern is compiled once; the checks run for every case of a month.
const std::wregex& compiled(std::string_view pattern)
{
    // The lock covers both the search and the insertion. Callers use the returned reference after
    // it is released, which holds because a std::map never moves its entries and nothing is erased
    // here.
    static std::mutex mutex;
    // std::less<> lets find take the string_view directly, so a string is built only when a new
    // pattern is stored.
    static std::map<std::string, std::wregex, std::less<>> cache;
    std::lock_guard lock(mutex);
    if (const auto it = cache.find(pattern); it != cache.end())
        return it->second;
    std::wregex regex(text::toWide(pattern)); // a broken pattern throws and is not kept
    return cache.emplace(std::string(pattern), std::move(regex)).first->second;
}

// Accepts a match anywhere in the text, so the pattern must carry its own ^ and $. Text and
// pattern are both widened first: two Cyrillic capitals are four bytes in UTF-8 but must count as
// two for [А-Я]{2}.
bool found(std::string_view text, std::string_view pattern)
{
    return std::regex_search(text::toWide(text), compiled(pattern));
}

} // namespace

bool checkDocFormat(int docType, std::string_view series, std::string_view number)
{
    // Must come before the table is indexed: type 1 reads entry 0 and type 29 the last one, so 0
    // or 30 would read outside the array.
    if (docType < 1 || docType > static_cast<int>(docCheckPatterns.size()))
        return false;
    const auto& patterns = docCheckPatterns[static_cast<std::size_t>(docType - 1)];
    // Both parts must score. For type 14, "45 08" with "123456" gives 2 and passes, while "4508"
    // lacks the space, gives 1 and fails. A pattern error leaves at most 1, so it also ends in
    // false.
    int count = 0;
    try {
        if (found(series, patterns.series))
            ++count;
        if (found(number, patterns.number))
            ++count;
    } catch (const std::regex_error&) {
        // the check ends with the count reached
    }
    return count == 2;
}

bool checkDocumentSeriesNumber(int docType, std::string_view series, std::string_view number)
{
    // Types 19 and 20 are turned away here, yet their entries must stay in the table: removing
    // them would shift the type - 1 index of every later type.
    if (docType < 1 || docType == 19 || docType == 20 || docType > static_cast<int>(docValidatorPatterns.size()))
        return false;
    const auto& patterns = docValidatorPatterns[static_cast<std::size_t>(docType - 1)];
    try {
        // An entry of "^$" demands an empty series, as type 26 does. An empty one passes without
        // running the expression; any other goes on to the match and is refused there.
        const bool seriesPasses =
            (patterns.series == "^$" && series.empty()) || matchesWholePattern(series, patterns.series);
        if (!seriesPasses || !matchesWholePattern(number, patterns.number))
            return false;
    } catch (const std::regex_error&) {
        return false;
    }
    // The digit patterns alone would let 000000 through for type 1, so this test comes last, on a
    // number already known to have the right form.
    return !isOneCharacterRepeated(number);
}

// These patterns need no anchors because regex_match must consume the entire text: \d{6} refuses
// 1234567, where a search would find six digits inside it.
bool matchesWholePattern(std::string_view text, std::string_view pattern)
{
    return std::regex_match(text::toWide(text), compiled(pattern));
}

bool isOneCharacterRepeated(std::string_view text)
{
    // With no first character to compare, an empty text is answered before nextCharacter is
    // called.
    if (text.empty())
        return false;
    std::size_t at = 0;
    // nextCharacter moves the position on, so the loop starts at the second character. A text of
    // one character never enters the loop and counts as repeated.
    const char32_t first = text::foldCase(text::nextCharacter(text, at));
    while (at < text.size())
        if (text::foldCase(text::nextCharacter(text, at)) != first)
            return false;
    return true;
}

bool checkVmpTicket(std::string_view number)
{
    return found(number, vmpTicketPattern);
}

// Letter case matters and the second dot is required: ST02.003 and st12.0134 both fit neither
// pattern and give an empty text.
std::string ksgCodeKind(std::string_view code)
{
    if (found(code, ksgCodePattern))
        return "0";
    if (found(code, ksgSubgroupCodePattern))
        return "1";
    return "";
}

} // namespace quorin::checks
