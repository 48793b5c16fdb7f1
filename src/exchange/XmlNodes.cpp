/*
 * Turns the text of registry elements into typed database values, puts stays into date order and
 * appends elements for writing. Both readXmlValue overloads meet in the one that takes a node,
 * which trims the text and then goes either to presentValue for conversion or through the defaults
 * for a missing element. Date texts pass through normalizeDateText, which peels off one part after
 * another by calling cutDatePart on what the previous call left; sortSlByDate takes the same path
 * before it parses.
 */
#include "exchange/XmlNodes.h"

#include "common/TextUtils.h"
#include "exchange/XmlValueError.h"
#include "platform/core/DateTime.h"
#include "platform/db/DbError.h"

#include <algorithm>

namespace quorin::exchange {
namespace {

// Converts the text as the kind asks; a text that does not convert names the
// element it came from.
template <typename Convert>
db::Value converted(const xml::Node& element, const std::string& text, const char* what, Convert convert)
{
    // Only db::ValueError is translated here; another exception thrown by convert passes through
    // as it is.
    try {
        return convert(db::Value(text));
    } catch (const db::ValueError&) {
        throw XmlValueError("Элемент " + element.name() + ": текст \"" + text + "\" не является " + what);
    }
}

db::Value presentValue(const xml::Node& element, std::string trimmed, XmlValueKind kind)
{
    switch (kind) {
    case XmlValueKind::Integer:
    case XmlValueKind::IntegerOrNull:
        return converted(element, trimmed, "целым числом", [](const db::Value& v) { return db::Value(v.toInt()); });
    case XmlValueKind::Text:
        return db::Value(std::move(trimmed));
    case XmlValueKind::Real:
        // "3,5" is read as 3.5; if the conversion fails, the message quotes the text with the
        // point, not the comma of the file.
        std::replace(trimmed.begin(), trimmed.end(), ',', '.');
        return converted(element, trimmed, "числом", [](const db::Value& v) { return db::Value(v.toDouble()); });
    case XmlValueKind::DateText:
        // normalizeDateText hands back a text it does not recognise, so this kind gives that text
        // as it stands instead of throwing.
        return db::Value(normalizeDateText(trimmed, 0));
    case XmlValueKind::Money:
        return converted(element, trimmed, "суммой", [](const db::Value& v) { return db::Value(v.toMoney()); });
    }
    return {};
}

db::Value missingValue(XmlValueKind kind)
{
    switch (kind) {
    case XmlValueKind::Integer:
    case XmlValueKind::Real:
    case XmlValueKind::Money:
        return db::Value(0);
    case XmlValueKind::Text:
        return db::Value(std::string());
    case XmlValueKind::IntegerOrNull:
    case XmlValueKind::DateText:
        break;
    }
    return {};
}

} // namespace

db::Value readXmlValue(const std::vector<xml::Node>& list, int index, std::string_view name, XmlValueKind kind,
                       bool nullWhenMissing)
{
    // An index out of range, negative included, becomes a null node and so takes the same way as
    // an absent element.
    const bool present = index >= 0 && static_cast<std::size_t>(index) < list.size();
    return readXmlValue(present ? list[static_cast<std::size_t>(index)] : xml::Node(), name, kind, nullWhenMissing);
}

db::Value readXmlValue(const xml::Node& element, std::string_view name, XmlValueKind kind, bool nullWhenMissing)
{
    if (element) {
        std::string trimmed = common::trimText(element.text());
        if (!trimmed.empty())
            return presentValue(element, std::move(trimmed), kind);
    }
    if (nullWhenMissing)
        return {};
    // The default from altValues goes before that of the kind and is text whatever the kind: a
    // missing SPEC_CODE read as Integer gives "null", not 0.
    if (!name.empty())
        for (const rAltVal& alt : altValues)
            if (alt.fieldName == name)
                return db::Value(alt.defaultValue);
    return missingValue(kind);
}

std::pair<std::string, std::string> cutDatePart(std::string_view text)
{
    // Without a separator this is npos, and substr then takes the whole text.
    const std::size_t separator = text.find_first_of(" -:");
    std::string part(text.substr(0, separator));
    // A part of one character is padded also when it ends the text, so that
    // "2016-3-5" reads as the date it is.
    if (part.size() == 1)
        part.insert(0, "0");
    if (separator == std::string_view::npos)
        return {part, {}};
    const std::string_view after = text.substr(separator + 1);
    // Starting at the next digit skips doubled separators: behind the day of "2016-03-05  9:30"
    // the rest is "9:30".
    const std::size_t digit = after.find_first_of("1234567890");
    return {part, digit == std::string_view::npos ? std::string() : std::string(after.substr(digit))};
}

std::string normalizeDateText(std::string_view text, int mode)
{
    // Each call works on the rest of the one before, so their order is fixed. "2016-3-5 9:30:15"
    // gives 2016, 03, 05, 09 and 30; the seconds stay in rest5 and are dropped.
    auto [year, rest] = cutDatePart(text);
    auto [month, rest2] = cutDatePart(rest);
    auto [day, rest3] = cutDatePart(rest2);
    auto [hour, rest4] = cutDatePart(rest3);
    auto [minute, rest5] = cutDatePart(rest4);

    // Lengths and digits are checked, not ranges: "2016-13-45" becomes "45.13.2016", and refusing
    // it is left to whoever parses the result. A text already in the form "05.03.2016" has no
    // separator, so year takes all ten characters and the text comes back unchanged.
    const bool isDate = year.size() == 4 && month.size() == 2 && day.size() == 2 && common::allDigits(year) &&
                        common::allDigits(month) && common::allDigits(day);
    if (!isDate)
        return std::string(text);

    const auto twoDigits = [](std::string s) { return s.empty() ? std::string("00") : s.size() == 1 ? "0" + s : s; };
    const std::string date = day + "." + month + "." + year;
    const std::string time = twoDigits(hour) + ":" + twoDigits(minute);
    std::string result = mode == 1 ? date + " " + time : mode == 2 ? time : date;
    const std::size_t first = result.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return result.substr(first, result.find_last_not_of(' ') - first + 1);
}

bool nodeHasText(const xml::Node& node)
{
    if (!node.hasChildNodes())
        return !node.text().empty();
    for (xml::Node child = node.firstChild(); child; child = child.nextSibling())
        if (!child.text().empty())
            return true;
    return false;
}

void sortSlByDate(std::vector<xml::Node>& list)
{
    // A single element returns before its DATE_1 is read, so a wrong date there does not throw.
    if (list.size() < 2)
        return;
    // Every date is read before anything moves, so that a stay without a
    // date leaves the document as it was.
    std::vector<DateTime> dates;
    for (const xml::Node& sl : list) {
        const xml::Node date1 = sl.child("DATE_1");
        const std::string given = date1 ? common::trimText(date1.text()) : std::string();
        // Only a bare date converts, as DD.MM.YYYY.
        const std::string text = normalizeDateText(given, 0);
        // The length keeps out a text with a time, which parse would accept: "05.03.2016 10:00" is
        // still 16 characters long here. "2016-03-05 10:00" has already lost its time and passes.
        // A missing DATE_1 leaves an empty text and is refused.
        const auto date = text.size() == 10 ? DateTime::parse(text) : std::nullopt;
        if (!date)
            throw XmlValueError("Элемент DATE_1: текст \"" + given + "\" не является датой");
        dates.push_back(*date);
    }
    // Exchanging neighbours only when the later one is strictly earlier keeps
    // stays of one date in their order.
    const std::size_t count = list.size();
    // Each pass carries the earliest remaining date forward to position i - 1: dates 3, 1, 2
    // become 1, 3, 2 and then 1, 2, 3.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = count - 1; j >= i; --j)
            if (dates[j] < dates[j - 1]) {
                // Document, list and dates are exchanged together; if one lagged behind, a later
                // comparison would move the wrong element. The list must therefore come in
                // document order.
                list[j].moveBefore(list[j - 1]);
                std::swap(list[j], list[j - 1]);
                std::swap(dates[j], dates[j - 1]);
            }
    list = list.front().parent().children("SL");
}

xml::Node addXmlElement(xml::Node parent, std::string_view name, std::string_view text, std::string_view tsSwitch,
                        std::string_view tsValue, bool force)
{
    if (!force && text.empty() && tsSwitch.empty())
        return {};
    xml::Node element = parent.appendElement(name);
    // tsSwitch only decides whether TS is written; its own text goes nowhere.
    if (!tsSwitch.empty())
        element.setAttribute("TS", tsValue);
    if (!text.empty())
        element.setText(text);
    return element;
}

} // namespace quorin::exchange
