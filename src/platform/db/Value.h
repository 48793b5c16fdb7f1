#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorin::db {

namespace detail {
struct ValueAccess;
}

enum class ValueKind { Null, Int, Double, Text, Date, Money, Bool };

// One value of a field or a parameter. Typed reads (toInt() ...) fail with a
// ValueError on NULL and on a value that does not convert; the opt...() reads
// give nullopt on NULL, the ...Or() reads a default. Numeric kinds convert into
// each other (a fraction read as an integer rounds to nearest, ties to even) and
// a text converts to a number or a date when it is one (blanks around it, as a
// CHAR field pads, are ignored).
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T v) : data_(static_cast<std::int64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(DateTime v) : data_(v) {}
    Value(Money v) : data_(v) {}
    Value(bool v) : data_(v) {}
    template <typename T>
    Value(const std::optional<T>& v)
    {
        if (v)
            *this = Value(*v);
    }

    ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
    bool isNull() const { return kind() == ValueKind::Null; }

    std::int64_t toInt() const;
    double toDouble() const;
    std::string toText() const;
    DateTime toDate() const;
    Money toMoney() const;
    bool toBool() const;

    std::optional<std::int64_t> optInt() const;
    std::optional<double> optDouble() const;
    std::optional<std::string> optText() const;
    std::optional<DateTime> optDate() const;
    std::optional<Money> optMoney() const;
    std::optional<bool> optBool() const;

    std::int64_t intOr(std::int64_t fallback) const;
    double doubleOr(double fallback) const;
    std::string textOr(std::string_view fallback) const;
    DateTime dateOr(DateTime fallback) const;
    Money moneyOr(Money fallback) const;
    bool boolOr(bool fallback) const;

    // The field name a value read from a row carries, for error messages.
    const std::string& name() const;
    Value& named(std::string_view name) &;
    Value&& named(std::string_view name) &&;

    // The text itself when the value is a text, else nullptr; no copy.
    const std::string* textIf() const { return std::get_if<std::string>(&data_); }

    // Same kind and same content; the name does not count.
    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    friend class Row;
    friend struct detail::ValueAccess;

    [[noreturn]] void fail(const char* wanted) const;
    [[noreturn]] void failNull(const char* wanted) const;

    std::variant<std::monostate, std::int64_t, double, std::string, DateTime, Money, bool> data_;
    // Names are few and kept for the life of the program, so that a value
    // carries its field's name without a string of its own.
    const std::string* name_ = nullptr;
};

namespace detail {
// The one lasting copy of a field name.
const std::string* internName(std::string_view name);
} // namespace detail

const char* kindName(ValueKind kind);

} // namespace quorin::db
