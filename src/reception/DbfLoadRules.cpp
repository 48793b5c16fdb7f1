/*
 * Turns raw package values into database column values and applies the document and newborn rules.
 * The functions share no state and need no call order, except that the load tests newbornLimit
 * against the admission day before it asks for a newbornCode. Lengths are mostly counted in
 * characters, since a Cyrillic letter takes two bytes.
 */
#include "reception/DbfLoadRules.h"

#include "common/TextUtils.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorin::reception {

using common::isDigitChar;

std::string dbfDiagnosisCode(std::string_view code)
{
    std::string upper = text::upperCase(code);
    // Four characters, not bytes: a Cyrillic letter takes two.
    if (text::characterCount(upper) == 4 && upper.back() == '.')
        upper.pop_back();
    return upper;
}

std::string dbfPolicy(std::string_view polis)
{
    const std::string trimmed = common::trimText(polis);
    // The empty entry also catches a policy of blanks only; other values go back untrimmed.
    for (const char* zero : {"", "14", "1775", "2566", "2216"})
        if (trimmed == zero)
            return "0";
    return std::string(polis);
}

int dbfKindOfCare(std::optional<std::int64_t> vidPom, std::int64_t oplat, common::StacType stacType)
{
    if (vidPom && *vidPom != 0 && *vidPom != 1)
        return static_cast<int>(*vidPom);
    // Integer division: payment kinds 0 to 5 give 31, 6 to 11 give 32.
    if (stacType == common::StacType::RoundTheClock || stacType == common::StacType::DayHospital)
        return static_cast<int>(oplat / 6) + 31;
    return 13;
}

std::string padLeft(std::string_view text, std::size_t width)
{
    // Longer text returns uncut; otherwise width - length would wrap around, being unsigned.
    const std::size_t length = text::characterCount(text);
    return length >= width ? std::string(text) : std::string(width - length, ' ') + std::string(text);
}

bool isDocumentFormatSuspect(std::optional<std::int64_t> dokument, std::optional<std::int64_t> fDocs,
                             std::string_view dSeria, std::string_view dNomber)
{
    if (dokument == 5) {
        const std::string number = common::trimText(dNomber);
        return number.empty() || number == "-";
    }
    if (dokument != 1 && dokument != 3)
        return false;
    if (fDocs == 9)
        return false;
    const std::string series = text::upperCase(dSeria);
    const std::size_t numberLength = text::characterCount(common::trimText(dNomber));
    // The size test must precede the indexing of series below.
    if (series.size() != 5 || numberLength > 7 || numberLength < 6)
        return true;
    if (!isDigitChar(series[0]) || !isDigitChar(series[1]) || series[2] != ' ' || !isDigitChar(series[3]) ||
        !isDigitChar(series[4]))
        return true;
    // Reads the untrimmed number, so " 123456" passes the length test but is suspect for its
    // leading blank.
    for (std::size_t i = 0; i < 6; ++i)
        if (i >= dNomber.size() || !isDigitChar(dNomber[i]))
            return true;
    return false;
}

DateTime newbornLimit(DateTime birth)
{
    // Born 31 January 2015 gives 28 February 2015; December rolls into January of the next year.
    const int year = birth.month() == 12 ? birth.year() + 1 : birth.year();
    const int month = birth.month() == 12 ? 1 : birth.month() + 1;
    return DateTime::fromDate(year, month, std::min(birth.day(), DateTime::daysInMonth(year, month)));
}

std::int64_t newbornCode(std::int64_t pol, DateTime birth, int pairNumber)
{
    // Sex 1, born 5 March 2015, pair 2 gives 10503152; a sex of 0 vanishes as a leading zero.
    std::array<char, 16> ddmmyy{};
    std::snprintf(ddmmyy.data(), ddmmyy.size(), "%02d%02d%02d", birth.day(), birth.month(), birth.year() % 100);
    return common::strToInt64(std::to_string(pol) + ddmmyy.data() + std::to_string(pairNumber));
}

} // namespace quorin::reception
