#include "platform/office/CellText.h"

#include "platform/core/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quorin::office {

namespace {

constexpr int significantDigits = 15;

void dropTrailingZeros(std::string& digits)
{
    if (digits.find('.') == std::string::npos)
        return;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty() && digits.back() == '.')
        digits.pop_back();
}

} // namespace

std::string generalNumberText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // The value rounded to 15 significant digits decides between the fixed
    // and the scientific form.
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                 significantDigits - 1);
    std::string scientific(buffer, written.ptr);
    const auto e = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    if (exponent >= significantDigits || exponent < -5) {
        std::string mantissa = scientific.substr(0, e);
        dropTrailingZeros(mantissa);
        return mantissa + "E" + std::to_string(exponent);
    }
    const int decimals = significantDigits - 1 - exponent;
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string fixed(buffer, written.ptr);
    dropTrailingZeros(fixed);
    return fixed == "-0" ? "0" : fixed;
}

std::string dateValueText(double days)
{
    const DateTime moment(days);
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
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return text[0] == '-' ? -value : value;
}

} // namespace quorin::office
