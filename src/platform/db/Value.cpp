/*
 * Turns a value held as one variant into the C++ type a caller asks for. Each typed read switches
 * on the stored kind, returns the content directly or converts it through the number and date
 * helpers, and ends in a ValueError when no conversion applies. The opt and Or reads put a NULL
 * check in front of the typed reads, so only NULL is softened there. Field names are interned in
 * one process-wide set, and a value carries just a pointer into it, which the two failure helpers
 * read to say which field was wrong.
 */
#include "platform/db/Value.h"

#include "platform/db/DbError.h"
#include "platform/db/NumberText.h"

#include <mutex>
#include <unordered_set>

namespace quorin::db {

using detail::parseDouble;
using detail::parseInt;
using detail::parseMoney;
using detail::roundToInt;

// The words are put straight into the ValueError texts, so they are worded for the person who
// reads the message.
const char* kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Null: return "NULL";
    case ValueKind::Int: return "целое число";
    case ValueKind::Double: return "дробное число";
    case ValueKind::Text: return "текст";
    case ValueKind::Date: return "дата";
    case ValueKind::Money: return "сумма";
    case ValueKind::Bool: return "логическое значение";
    }
    // Reached only by a number outside the enumerators; without it such a kind would run off the
    // end of the function.
    return "значение";
}

namespace detail {

// A repeated name finds the entry already there and gives the same address. Nothing is ever
// erased, so pointers held by values stay good while the set grows and rehashes.
const std::string* internName(std::string_view name)
{
    static std::mutex lock;
    static std::unordered_set<std::string> names; // nodes stay where they are
    // The set is shared by all threads, and even a lookup may insert, so every call takes the
    // lock.
    const std::lock_guard guard(lock);
    return &*names.emplace(name).first;
}

} // namespace detail

// An unnamed value gives a reference to a shared empty string, so callers test for empty and never
// meet a null pointer.
const std::string& Value::name() const
{
    static const std::string none;
    return name_ ? *name_ : none;
}

Value& Value::named(std::string_view name) &
{
    name_ = detail::internName(name);
    return *this;
}

// For a temporary: the result refers to that same temporary, so it must be moved into a value
// before the full expression ends.
Value&& Value::named(std::string_view name) &&
{
    name_ = detail::internName(name);
    return std::move(*this);
}

// Does not return, which is why the Null case at the head of each typed read needs no break and
// cannot run on into the next case.
void Value::failNull(const char* wanted) const
{
    if (name().empty())
        throw ValueError(std::string("пустое значение (NULL), а нужно: ") + wanted);
    throw ValueError("поле \"" + name() + "\" пусто (NULL), а нужно: " + wanted);
}

void Value::fail(const char* wanted) const
{
    // The content is left out on purpose: values hold personal data.
    std::string what = std::string("значение вида «") + kindName(kind()) + "» нельзя прочитать, нужно: " + wanted;
    // The field name goes in front when there is one; a value built by hand has none and the
    // message starts with its kind.
    if (!name().empty())
        what = "поле \"" + name() + "\": " + what;
    throw ValueError(what);
}

// A case that finds no conversion breaks out of the switch and meets the one fail() at the end;
// the other typed reads are built the same way.
std::int64_t Value::toInt() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("целое число");
    case ValueKind::Int: return std::get<std::int64_t>(data_);
    case ValueKind::Double:
        // An empty result from the helper means the number has no integer to give, and the read
        // fails rather than returning a made-up one.
        if (auto v = roundToInt(std::get<double>(data_)))
            return *v;
        break;
    case ValueKind::Money:
        if (auto v = roundToInt(std::get<Money>(data_).toDouble()))
            return *v;
        break;
    case ValueKind::Bool: return std::get<bool>(data_) ? 1 : 0;
    case ValueKind::Text:
        if (auto v = parseInt(std::get<std::string>(data_)))
            return *v;
        break;
    // A date has no numeric reading here, so it fails.
    case ValueKind::Date: break;
    }
    fail("целое число");
}

double Value::toDouble() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("число");
    case ValueKind::Int: return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueKind::Double: return std::get<double>(data_);
    case ValueKind::Money: return std::get<Money>(data_).toDouble();
    case ValueKind::Bool: return std::get<bool>(data_) ? 1 : 0;
    case ValueKind::Text:
        if (auto v = parseDouble(std::get<std::string>(data_)))
            return *v;
        break;
    case ValueKind::Date: break;
    }
    fail("число");
}

// Every kind but NULL has a text form, so only NULL fails in practice.
std::string Value::toText() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("текст");
    case ValueKind::Int: return std::to_string(std::get<std::int64_t>(data_));
    case ValueKind::Double: return detail::formatDouble(std::get<double>(data_));
    case ValueKind::Money: return std::get<Money>(data_).toString();
    // toBool() accepts these two spellings, so a logical value survives being turned to text and
    // back.
    case ValueKind::Bool: return std::get<bool>(data_) ? "True" : "False";
    case ValueKind::Text: return std::get<std::string>(data_);
    case ValueKind::Date: return std::get<DateTime>(data_).toDateTimeText();
    }
    fail("текст");
}

DateTime Value::toDate() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("дата");
    case ValueKind::Date: return std::get<DateTime>(data_);
    case ValueKind::Text:
        // Blanks are cut first, so a padded text still parses as a date. Numbers are not taken for
        // dates.
        if (auto v = DateTime::parse(detail::trimBlanks(std::get<std::string>(data_))))
            return *v;
        break;
    default: break;
    }
    fail("дата");
}

Money Value::toMoney() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("сумма");
    case ValueKind::Int: {
        const auto v = std::get<std::int64_t>(data_);
        // Checked by division before scaling, since multiplying first could overflow, which is
        // undefined for signed integers. A value outside the bounds is reported as not
        // convertible.
        if (v > INT64_MAX / Money::scale || v < INT64_MIN / Money::scale)
            break;
        return Money::fromRubles(v);
    }
    case ValueKind::Double:
        // Whatever fromDouble throws is swallowed here, so the caller gets the same ValueError,
        // with the field name, as for other failed conversions.
        try {
            return Money::fromDouble(std::get<double>(data_));
        } catch (const std::exception&) {
            break;
        }
    case ValueKind::Money: return std::get<Money>(data_);
    case ValueKind::Text:
        if (auto v = parseMoney(std::get<std::string>(data_)))
            return *v;
        break;
    default: break;
    }
    fail("сумма");
}

// Stricter than the numeric reads: doubles, money and dates are refused, while any integer other
// than 0 is true.
bool Value::toBool() const
{
    switch (kind()) {
    case ValueKind::Null: failNull("логическое значение");
    case ValueKind::Bool: return std::get<bool>(data_);
    case ValueKind::Int: return std::get<std::int64_t>(data_) != 0;
    case ValueKind::Text: {
        const auto t = detail::trimBlanks(std::get<std::string>(data_));
        // Only these exact spellings count. A text such as "yes" or "2", or one of blanks alone,
        // matches neither list and fails.
        if (t == "1" || t == "t" || t == "T" || t == "true" || t == "True" || t == "TRUE")
            return true;
        if (t == "0" || t == "f" || t == "F" || t == "false" || t == "False" || t == "FALSE")
            return false;
        break;
    }
    default: break;
    }
    fail("логическое значение");
}

// Only NULL becomes nullopt. A value that is present but does not convert still throws: the text
// "abc" read by optInt() is a ValueError.
std::optional<std::int64_t> Value::optInt() const { return isNull() ? std::nullopt : std::optional(toInt()); }
std::optional<double> Value::optDouble() const { return isNull() ? std::nullopt : std::optional(toDouble()); }
std::optional<std::string> Value::optText() const { return isNull() ? std::nullopt : std::optional(toText()); }
std::optional<DateTime> Value::optDate() const { return isNull() ? std::nullopt : std::optional(toDate()); }
std::optional<Money> Value::optMoney() const { return isNull() ? std::nullopt : std::optional(toMoney()); }
std::optional<bool> Value::optBool() const { return isNull() ? std::nullopt : std::optional(toBool()); }

// The fallback stands in for NULL alone; it does not hide a value of the wrong kind, which throws
// as in the plain read.
std::int64_t Value::intOr(std::int64_t fallback) const { return isNull() ? fallback : toInt(); }
double Value::doubleOr(double fallback) const { return isNull() ? fallback : toDouble(); }
std::string Value::textOr(std::string_view fallback) const { return isNull() ? std::string(fallback) : toText(); }
DateTime Value::dateOr(DateTime fallback) const { return isNull() ? fallback : toDate(); }
Money Value::moneyOr(Money fallback) const { return isNull() ? fallback : toMoney(); }
bool Value::boolOr(bool fallback) const { return isNull() ? fallback : toBool(); }

} // namespace quorin::db
