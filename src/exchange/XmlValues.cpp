/*
 * Writes dates, numbers, amounts and names as the text that registry elements carry. Date texts,
 * and date columns paired with a time column, go through the text overload of dateToXml, where
 * DateTime::parse decides whether they are valid; other DateTime columns are formatted directly.
 */
#include "exchange/XmlValues.h"

#include "common/TextUtils.h"
#include "exchange/XmlValueError.h"
#include "platform/core/GeneralNumber.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

namespace quorin::exchange {
namespace {

std::string isoDateTime(const DateTime& moment)
{
    // toIsoDateTime would pad the hour and add milliseconds; toTimeText writes five past nine as
    // "9:05:00".
    return moment.toIsoDate() + " " + moment.toTimeText();
}

} // namespace

std::string dateToXml(std::string_view text, bool withTime, std::string_view element)
{
    const std::string trimmed = common::trimText(text);
    if (trimmed.empty())
        return trimmed;
    const auto moment = DateTime::parse(trimmed);
    if (!moment)
        throw XmlValueError("Элемент " + std::string(element) + ": текст \"" + trimmed + "\" не является датой");
    return withTime ? isoDateTime(*moment) : moment->toIsoDate();
}

std::string dateToXml(const std::optional<DateTime>& date)
{
    return date ? date->toIsoDate() : std::string();
}

std::string dateTimeToXml(const std::optional<DateTime>& date, std::string_view time, std::string_view element)
{
    if (!date)
        return {};
    const std::string clock = common::trimText(time);
    // Going through text drops any time of day held in date and lets parse check the clock:
    // 05.03.2016 with "9:30" gives "2016-03-05 9:30:00".
    return dateToXml(date->toDateText() + " " + (clock.empty() ? std::string("00:00") : clock), true, element);
}

std::string dateTimeToXml(const std::optional<DateTime>& moment)
{
    return moment ? isoDateTime(*moment) : std::string();
}

std::string moneyToXml(Money amount)
{
    return amount.toString();
}

std::string intToXml(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string numberToXml(const std::optional<double>& value)
{
    return value ? generalNumberText(*value) : std::string();
}

std::string titleCaseName(std::string_view text)
{
    const std::string trimmed = common::trimText(text);
    if (trimmed.empty() || trimmed.find('_') != std::string::npos)
        return trimmed;
    std::string out;
    out.reserve(trimmed.size());
    bool partStart = true;
    // Goes by whole UTF-8 characters, since a Cyrillic letter takes two bytes and cannot change
    // case byte by byte.
    for (const std::string_view character : text::characters(trimmed)) {
        if (character == " " || character == "-") {
            out += character;
            partStart = true;
        } else {
            // Any character other than a blank or hyphen ends the start of a part, so a letter
            // after an apostrophe becomes lower case.
            out += partStart ? text::upperCase(character) : text::foldCase(character);
            partStart = false;
        }
    }
    return out;
}

} // namespace quorin::exchange
