/*
 * Converts single table fields between their fixed-width bytes and C++ values. The decoders first
 * strip the padding and give nullopt for a blank number or date, while malformed content throws
 * std::invalid_argument; the messages name neither field nor file, which is left to the caller.
 * The encoders build the text, check it against the field's width and pad it: numbers to the right
 * edge, text to the left. A value that does not fit is refused, never cut.
 */
#include "platform/dbf/FieldCodec.h"

#include "platform/text/Codepage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quorin::dbf::detail {
namespace {

bool isPad(char c)
{
    return c == ' ' || c == '\0';
}

// Fields are padded with blanks, and some writers leave NULs. By hand: a
// search for either of two bytes asks each byte twice over, and a package's
// tables are some hundred thousand fields.
std::string_view trimmed(std::string_view raw)
{
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && isPad(raw[begin]))
        ++begin;
    while (end > begin && isPad(raw[end - 1]))
        --end;
    return raw.substr(begin, end - begin);
}

// An empty string is not a number, so it gives false. The plain range test ignores the locale and
// rejects signs.
bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds one unit in the last place of a string of decimal digits; may grow it by one digit.
void incrementDigits(std::string& digits)
{
    // Carries from the right: "267" becomes "268" at once, "199" turns its nines to zeros and
    // becomes "200", and "999" runs out of digits and gets a leading 1, "1000".
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// A text field's bytes without its trailing blanks and NULs.
std::string_view keptText(std::string_view raw)
{
    // Only the end is cut. Leading blanks belong to the text and are kept, unlike in trimmed().
    std::size_t end = raw.size();
    while (end > 0 && isPad(raw[end - 1]))
        --end;
    return raw.substr(0, end);
}

std::string rightAligned(const std::string& text, int length)
{
    // This test also guards the subtraction below, which is unsigned and would wrap to a huge
    // count for a text longer than the field.
    if (text.size() > static_cast<std::size_t>(length))
        throw std::invalid_argument("число " + text + " не помещается в поле длиной " + std::to_string(length));
    return std::string(static_cast<std::size_t>(length) - text.size(), ' ') + text;
}

} // namespace

bool isBlank(std::string_view raw)
{
    return trimmed(raw).empty();
}

std::string decodeText(std::string_view raw, CodePage codePage)
{
    const std::string_view kept = keptText(raw);
    return codePage == CodePage::Cp866 ? text::fromCp866(kept) : text::fromCp1251(kept);
}

// The result may point into raw or into buffer, so both must stay alive and unchanged while it is
// used. A further call with the same buffer can overwrite an earlier result.
std::string_view decodeText(std::string_view raw, CodePage codePage, std::string& buffer)
{
    const std::string_view kept = keptText(raw);
    // Bytes below 0x80 mean the same in both code pages and in UTF-8, so such a field needs no
    // conversion or copy. An empty field passes this test too.
    if (std::all_of(kept.begin(), kept.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return kept;
    if (codePage == CodePage::Cp866)
        buffer = text::fromCp866(kept);
    else
        text::fromCp1251(kept, buffer);
    return buffer;
}

std::string encodeText(std::string_view utf8, CodePage codePage, int length)
{
    std::string bytes = codePage == CodePage::Cp866 ? text::toCp866(utf8) : text::toCp1251(utf8);
    // The width counts bytes of the table's code page, so the check comes after conversion: a
    // two-letter Cyrillic word is four bytes in UTF-8 but takes two in the field.
    if (bytes.size() > static_cast<std::size_t>(length))
        throw std::invalid_argument("текст длиной " + std::to_string(bytes.size()) +
                                    " символов не помещается в поле длиной " + std::to_string(length));
    bytes.resize(static_cast<std::size_t>(length), ' ');
    return bytes;
}

std::optional<double> decodeNumber(std::string_view raw)
{
    std::string_view s = trimmed(raw);
    if (s.empty())
        return std::nullopt;
    // from_chars does not accept a leading plus, so it is dropped by hand.
    if (s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    // The whole field must be consumed. The fixed format stops at an exponent, so "1E5" throws, as
    // do "1,5" and a lone "+".
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        throw std::invalid_argument("значение не является числом");
    return value;
}

std::optional<std::int64_t> decodeInteger(std::string_view raw)
{
    std::string_view s = trimmed(raw);
    if (s.empty())
        return std::nullopt;
    std::string_view digits = s;
    if (digits.front() == '-' || digits.front() == '+')
        digits.remove_prefix(1);
    // Plain digits are parsed as an integer, not through double, which would lose exactness above
    // 2^53: 9007199254740993 would come back as 9007199254740992.
    if (isDigits(digits)) {
        std::int64_t value = 0;
        const char* first = s.front() == '+' ? s.data() + 1 : s.data();
        const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
        if (ec != std::errc() || end != s.data() + s.size())
            throw std::invalid_argument("число вне допустимого диапазона");
        return value;
    }
    // Anything else, such as "12.00", goes through decodeNumber, which throws if it is no number.
    // The field is known not to be blank here, so the optional holds a value. In the default
    // rounding mode "12.5" gives 12 and "13.5" gives 14.
    const double value = std::nearbyint(*decodeNumber(raw));
    // The limit lies just under 2^63, so the cast below stays defined; written as a negation, the
    // test also refuses NaN.
    if (!(std::fabs(value) < 9.2e18))
        throw std::invalid_argument("число вне допустимого диапазона");
    return static_cast<std::int64_t>(value);
}

// Rounds on decimal digits, halves away from zero. With two decimals 2.675 gives the digits "267",
// the dropped 5 raises them to "268", and the text is "2.68". Decimals must not be negative.
std::string encodeNumber(double value, int length, int decimals)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("значение не является конечным числом");
    // The shortest fixed form is the decimal number the caller meant (2.675,
    // not 2.67499999...), so rounding it gives what a person would expect.
    char buffer[400];
    // The sign is left off so that rounding works on the magnitude. The longest shortest-fixed
    // form of a double is under 400 characters, tiny values with their leading zeros included.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (ec != std::errc())
        throw std::invalid_argument("значение не удалось записать числом");
    const std::string_view shortest(buffer, static_cast<std::size_t>(end - buffer));
    const auto point = shortest.find('.');
    std::string integral(shortest.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : shortest.substr(point + 1));

    // The digits are held without the point, the fraction cut or filled with zeros to exactly the
    // wanted places, so a carry can pass from fraction to integer part.
    std::string digits = integral + fraction.substr(0, std::min<std::size_t>(fraction.size(), decimals));
    digits.append(static_cast<std::size_t>(decimals) - std::min<std::size_t>(fraction.size(), decimals), '0');
    if (fraction.size() > static_cast<std::size_t>(decimals) && fraction[decimals] >= '5')
        incrementDigits(digits);

    // Split by counting from the right, because a carry may have added a digit: 9.996 with two
    // decimals becomes "1000" and then "10.00".
    std::string text = digits.substr(0, digits.size() - decimals);
    if (decimals > 0)
        text += "." + digits.substr(digits.size() - decimals);
    // A negative value that rounds to zero gets no minus: -0.004 with two decimals is "0.00".
    if (value < 0 && digits.find_first_not_of('0') != std::string::npos)
        text.insert(text.begin(), '-');
    return rightAligned(text, length);
}

// Stays in integers so that large values keep every digit; the decimals are only zeros, 15 with
// two places giving "15.00".
std::string encodeInteger(std::int64_t value, int length, int decimals)
{
    std::string text = std::to_string(value);
    if (decimals > 0)
        text += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return rightAligned(text, length);
}

std::optional<DateTime> decodeDate(std::string_view raw)
{
    const std::string_view s = trimmed(raw);
    // Blanks and eight zeros both stand for no date.
    if (s.empty() || s == "00000000")
        return std::nullopt;
    // Checking the digits here lets the parts below be parsed without looking at errors:
    // "20240315" splits into 2024, 3 and 15.
    if (s.size() != 8 || !isDigits(s))
        throw std::invalid_argument("значение не является датой");
    const auto part = [&](std::size_t at, std::size_t n) {
        int v = 0;
        std::from_chars(s.data() + at, s.data() + at + n, v);
        return v;
    };
    try {
        return DateTime::fromDate(part(0, 4), part(4, 2), part(6, 2));
    } catch (const std::invalid_argument&) {
        // Rethrown with the digits of the field, so the message shows which date was refused.
        throw std::invalid_argument("несуществующая дата " + std::string(s));
    }
}

std::string encodeDate(std::optional<DateTime> value)
{
    if (!value)
        return std::string(8, ' ');
    // A year beyond four digits would make the text longer than the eight characters of the field.
    if (value->year() < 1 || value->year() > 9999)
        throw std::invalid_argument("год даты вне диапазона 1-9999");
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", value->year(), value->month(), value->day());
    return buffer;
}

std::optional<bool> decodeLogical(std::string_view raw)
{
    // Only the first byte is looked at. Unlike numbers and dates, an unknown character such as "?"
    // is no error but counts as not set.
    if (raw.empty())
        return std::nullopt;
    switch (raw.front()) {
    case 'T': case 't': case 'Y': case 'y':
        return true;
    case 'F': case 'f': case 'N': case 'n':
        return false;
    default:
        return std::nullopt;
    }
}

std::string encodeLogical(std::optional<bool> value)
{
    // No value is written as a blank, which decodeLogical reads back as nullopt.
    return value ? std::string(*value ? "T" : "F") : std::string(" ");
}

} // namespace quorin::dbf::detail
