#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace quorin {

// Fixed-point amount with four decimals: a signed count of ten-thousandths of a
// ruble. Conversions from double round to the nearest ten-thousandth with ties
// to even, which is how the stored amounts were always converted.
class Money {
public:
    static constexpr std::int64_t scale = 10000;

    constexpr Money() = default;

    static constexpr Money fromRaw(std::int64_t tenThousandths) { return Money(tenThousandths); }
    // Throws std::range_error when the value is outside the representable range
    // (about ±9.2e14) or not a number.
    static Money fromDouble(double value);
    static constexpr Money fromRubles(std::int64_t rubles) { return Money(rubles * scale); }

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / scale; }

    // Plain decimal text with "." and four decimals, trailing zeros removed
    // ("1500.5", "-3", "0.0001").
    std::string toString() const;

    constexpr Money operator+(Money o) const { return Money(raw_ + o.raw_); }
    constexpr Money operator-(Money o) const { return Money(raw_ - o.raw_); }
    constexpr Money operator-() const { return Money(-raw_); }
    Money& operator+=(Money o) { raw_ += o.raw_; return *this; }
    Money& operator-=(Money o) { raw_ -= o.raw_; return *this; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};

} // namespace quorin
