/*
 * Turns cell values into text and cell text into numbers. numberFromCellText first checks the
 * spelling by hand, moving one index through sign, digits, fraction and exponent, and converts
 * only what passed.
 */
#include "platform/office/CellText.h"

#include "platform/core/DateTime.h"

#include <charconv>
#include <cmath>

namespace quorin::office {

namespace {

constexpr int significantDigits = 15;

} // namespace

std::string dateValueText(double days)
{
    const DateTime moment(days);
    // A value with no whole days is a time of day, so 0.5 gives the time alone. Exactly 0 takes
    // the date form.
    if (moment.datePart().days() == 0 && moment.timeFraction() != 0)
        return moment.toTimeText();
    return moment.toDateTimeText();
}

std::optional<double> numberFromCellText(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0'))
        return std::nullopt;
    int significant = 0;
    bool leading = true;
    for (std::size_t k = intStart; k < i; ++k) {
        // Zeros before the first other digit don't count, and the flag carries over into the
        // fraction: 0.00120 has 3 significant digits, 1500 has 4.
        if (text[k] != '0' || !leading) {
            leading = false;
            ++significant;
        }
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (text[i] != '0' || !leading) {
                leading = false;
                ++significant;
            }
            ++i;
        }
        if (i == fracStart)
            return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const std::size_t expStart = i;
        // At most three exponent digits are taken; a fourth is left over and fails the full-length
        // test below.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - expStart < 3)
            ++i;
        if (i == expStart)
            return std::nullopt;
    }
    if (i != text.size() || significant > significantDigits)
        return std::nullopt;

    double value = 0;
    const char* first = text.data();
    if (*first == '-')
        ++first;
    // An exponent such as 1E999 passes the spelling check but is out of range for a double, and is
    // refused here. The sign was skipped and is put back on return.
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return text[0] == '-' ? -value : value;
}

} // namespace quorin::office
