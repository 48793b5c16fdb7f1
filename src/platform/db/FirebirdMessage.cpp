// Values into and out of Firebird messages, laid out by the statement's own
// metadata (offsets and null offsets), converted to the declared types.

#include "platform/db/DbError.h"
#include "platform/db/FirebirdCommon.h"
#include "platform/db/NumberText.h"

#include "platform/text/Codepage.h"

#include <firebird/Interface.h>

#include <cmath>
#include <cstring>

namespace quorin::db::detail::fb {

namespace {

constexpr unsigned charsetOctets = 1;
constexpr unsigned charsetUnicodeFss = 3;
constexpr unsigned charsetUtf8 = 4;

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Integer division rounding to nearest, halves away from zero, as the engine
// itself rounds a value into a NUMERIC of smaller scale.
std::int64_t divideRounded(std::int64_t value, std::int64_t divisor)
{
    std::int64_t q = value / divisor;
    const std::int64_t r = value % divisor;
    if (2 * (r < 0 ? -r : r) >= divisor)
        q += value < 0 ? -1 : 1;
    return q;
}

bool multiply(std::int64_t value, std::int64_t factor, std::int64_t& out)
{
    return !__builtin_mul_overflow(value, factor, &out);
}

constexpr const char* notANumber = "значение вида «текст» нельзя прочитать, нужно: число";

// A value as an integer of the given decimal scale (a NUMERIC(15,2) holds
// hundredths), rounded half away from zero as the engine rounds a literal;
// nullopt when it does not fit in 64 bits.
std::optional<std::int64_t> scaled(const Value& v, int digits)
{
    std::int64_t out = 0;
    switch (v.kind()) {
    case ValueKind::Int:
    case ValueKind::Bool:
        if (multiply(v.toInt(), pow10(digits), out))
            return out;
        return std::nullopt;
    case ValueKind::Money: {
        const std::int64_t raw = v.toMoney().raw();
        if (digits <= 4)
            return divideRounded(raw, pow10(4 - digits));
        if (multiply(raw, pow10(digits - 4), out))
            return out;
        return std::nullopt;
    }
    case ValueKind::Text: {
        const auto text = v.toText();
        if (auto n = scaleDecimal(text, digits))
            return n;
        if (auto d = parseDouble(text)) // an exponent, or too long for 64 bits
            return scaleDecimal(plainDouble(*d), digits);
        throw ValueError(notANumber);
    }
    default: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // the double's shortest decimal text, so that 1.005 rounds as written
        return scaleDecimal(plainDouble(d), digits);
    }
    }
}

template <typename T>
void store(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The engine counts days from 17.11.1858 and the time in tenths of a
// millisecond; the program counts days from 30.12.1899, the time as the
// fraction (its magnitude, for days before the epoch). Plain arithmetic, with
// the rounding to whole milliseconds the program's own dates use.
constexpr ISC_DATE engineDayOfEpoch = 15018;
constexpr double msPerDay = 86400000.0;

ISC_TIMESTAMP encodeTimestamp(DateTime d)
{
    const double whole = std::trunc(d.days());
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(d.days() - whole) * msPerDay));
    auto day = static_cast<std::int64_t>(whole);
    if (ms >= static_cast<std::int64_t>(msPerDay)) { // rounding reached midnight
        ms = 0;
        day += d.days() >= 0 ? 1 : -1;
    }
    return {static_cast<ISC_DATE>(day + engineDayOfEpoch), static_cast<ISC_TIME>(ms * 10)};
}

DateTime decodeDate(ISC_DATE date, ISC_TIME time)
{
    const double day = static_cast<double>(static_cast<std::int64_t>(date) - engineDayOfEpoch);
    const double fraction = static_cast<double>(time / 10) / msPerDay;
    return DateTime(day >= 0 ? day + fraction : day - fraction);
}

bool isUtf8(unsigned charset)
{
    return charset == charsetUtf8 || charset == charsetUnicodeFss;
}

std::string textToWire(const Value& v, unsigned charset)
{
    std::string text = v.toText();
    if (charset == charsetOctets || isUtf8(charset))
        return text;
    return text::toCp1251(text);
}

// A text into a CHAR or VARCHAR field of `length` bytes at `at`; the bytes
// written. Texts go from the value's own storage, without a copy.
std::size_t putText(unsigned char* at, unsigned length, unsigned charset, const Value& v)
{
    std::string converted;
    const std::string* text = v.textIf();
    if (!text) {
        converted = v.toText();
        text = &converted;
    }
    std::size_t size = text->size();
    if (charset == charsetOctets || isUtf8(charset)) {
        if (size <= length)
            std::memcpy(at, text->data(), size);
    } else {
        size = text::toCp1251(*text, reinterpret_cast<char*>(at), length);
    }
    if (size > length)
        throw ValueError("текст длиннее поля (" + std::to_string(length) + " байт)");
    return size;
}

void textInto(Value& v, const unsigned char* at, std::size_t size, unsigned charset)
{
    const std::string_view bytes(reinterpret_cast<const char*>(at), size);
    auto& text = ValueAccess::text(v);
    if (charset == charsetOctets || isUtf8(charset))
        text.assign(bytes);
    else
        text::fromCp1251(bytes, text);
}

void writeBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD& id, const std::string& bytes)
{
    Status st;
    Firebird::IBlob* blob = att->createBlob(st.get(), tra, &id, 0, nullptr);
    st.check();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 32768));
        blob->putSegment(st.get(), chunk, bytes.data() + done);
        if (st.failed()) {
            const auto message = st.text();
            const auto kind = st.kind();
            st.clear();
            blob->cancel(st.get());
            if (st.failed())
                blob->release();
            throw EngineError(message, kind);
        }
        done += chunk;
    }
    blob->close(st.get());
    if (st.failed()) {
        blob->release();
        st.check();
    }
}

std::string readBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id)
{
    Status st;
    Firebird::IBlob* blob = att->openBlob(st.get(), tra, &id, 0, nullptr);
    st.check();
    std::string bytes;
    char buffer[32768];
    for (;;) {
        unsigned length = 0;
        const int rc = blob->getSegment(st.get(), sizeof buffer, buffer, &length);
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT) {
            bytes.append(buffer, length);
            continue;
        }
        if (rc == Firebird::IStatus::RESULT_NO_DATA)
            break;
        const auto message = st.text();
        const auto kind = st.kind();
        blob->release();
        throw EngineError(message, kind);
    }
    blob->close(st.get());
    if (st.failed())
        blob->release();
    return bytes;
}

void putValue(Firebird::IAttachment* att, Firebird::ITransaction* tra, unsigned type, int scale, unsigned length,
              unsigned charset, int subType, unsigned char* at, const Value& v)
{
    const int digits = -scale;
    auto integer = [&](std::int64_t low, std::int64_t high) {
        const auto n = scaled(v, digits);
        if (!n || *n < low || *n > high)
            throw ValueError("число не помещается в поле");
        return *n;
    };
    switch (type) {
    case SQL_SHORT: store<ISC_SHORT>(at, static_cast<ISC_SHORT>(integer(INT16_MIN, INT16_MAX))); break;
    case SQL_LONG: store<ISC_LONG>(at, static_cast<ISC_LONG>(integer(INT32_MIN, INT32_MAX))); break;
    case SQL_INT64: store<ISC_INT64>(at, integer(INT64_MIN, INT64_MAX)); break;
    case SQL_FLOAT: store<float>(at, static_cast<float>(v.toDouble())); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // Dialect 1 keeps a NUMERIC as a double with the scale attached: round it as dialect 3 would.
        if (digits > 0)
            store<double>(at, static_cast<double>(integer(INT64_MIN, INT64_MAX)) / static_cast<double>(pow10(digits)));
        else
            store<double>(at, v.toDouble());
        break;
    case SQL_TIMESTAMP: store<ISC_TIMESTAMP>(at, encodeTimestamp(v.toDate())); break;
    case SQL_TYPE_DATE: store<ISC_DATE>(at, encodeTimestamp(v.toDate()).timestamp_date); break;
    case SQL_TYPE_TIME: store<ISC_TIME>(at, encodeTimestamp(v.toDate()).timestamp_time); break;
    case SQL_BOOLEAN: store<FB_BOOLEAN>(at, v.toBool() ? FB_TRUE : FB_FALSE); break;
    case SQL_TEXT: {
        const auto size = putText(at, length, charset, v);
        std::memset(at + size, charset == charsetOctets ? 0 : ' ', length - size);
        break;
    }
    case SQL_VARYING:
        store<ISC_USHORT>(at, static_cast<ISC_USHORT>(putText(at + sizeof(ISC_USHORT), length, charset, v)));
        break;
    case SQL_BLOB: {
        ISC_QUAD id;
        writeBlob(att, tra, id, subType == 1 ? textToWire(v, charset) : v.toText());
        store<ISC_QUAD>(at, id);
        break;
    }
    case SQL_NULL: break;
    default: throw ValueError("тип поля " + std::to_string(type) + " не поддерживается");
    }
}

// A field's value set in place, so that a row read again reuses its values.
void getValue(Firebird::IAttachment* att, Firebird::ITransaction* tra, unsigned type, int scale, unsigned charset,
              int subType, const unsigned char* at, Value& v)
{
    auto& data = ValueAccess::data(v);
    auto integer = [&](std::int64_t n) {
        if (scale == 0)
            data = n;
        // Amounts (up to four decimals) stay exact; finer scales are doubles.
        else if (scale >= -4)
            data = Money::fromRaw(n * pow10(4 + scale));
        else
            data = static_cast<double>(n) / static_cast<double>(pow10(-scale));
    };
    switch (type) {
    case SQL_SHORT: integer(load<ISC_SHORT>(at)); break;
    case SQL_LONG: integer(load<ISC_LONG>(at)); break;
    case SQL_INT64: integer(load<ISC_INT64>(at)); break;
    case SQL_FLOAT: data = static_cast<double>(load<float>(at)); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double d = load<double>(at);
        // Dialect 1 keeps NUMERIC(15,2) as a double with the scale attached.
        if (scale < 0 && scale >= -4 && std::isfinite(d) && std::fabs(d) < 9e14)
            data = Money::fromDouble(d);
        else
            data = d;
        break;
    }
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(at);
        data = decodeDate(ts.timestamp_date, ts.timestamp_time);
        break;
    }
    case SQL_TYPE_DATE: data = decodeDate(load<ISC_DATE>(at), 0); break;
    case SQL_TYPE_TIME: {
        const auto t = load<ISC_TIME>(at);
        data = DateTime(static_cast<double>(t) / (86400.0 * 10000.0));
        break;
    }
    case SQL_BOOLEAN: data = load<FB_BOOLEAN>(at) != FB_FALSE; break;
    case SQL_BLOB: {
        auto bytes = readBlob(att, tra, load<ISC_QUAD>(at));
        if (subType == 1)
            textInto(v, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), charset);
        else
            data = std::move(bytes);
        break;
    }
    case SQL_NULL: data = std::monostate(); break;
    default: throw EngineError("тип поля " + std::to_string(type) + " не поддерживается");
    }
}

} // namespace

std::vector<FieldLayout> layoutOf(Firebird::IMessageMetadata* meta)
{
    Status st;
    const unsigned count = meta->getCount(st.get());
    st.check();
    std::vector<FieldLayout> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({meta->getType(st.get(), i) & ~1u, meta->getScale(st.get(), i), meta->getLength(st.get(), i),
                       meta->getCharSet(st.get(), i) & 0xFF, meta->getSubType(st.get(), i),
                       meta->getOffset(st.get(), i), meta->getNullOffset(st.get(), i)});
        st.check();
    }
    return out;
}

void fillMessage(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::vector<FieldLayout>& layout,
                 unsigned char* buffer, const std::vector<BoundParam>& params)
{
    if (layout.size() != params.size())
        throw EngineError("число параметров запроса (" + std::to_string(layout.size()) +
                          ") не совпадает с числом имён (" + std::to_string(params.size()) + ")");
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const auto& [type, scale, length, charset, subType, offset, nullOffset] = layout[i];
        const Value& v = *params[i].value;
        store<ISC_SHORT>(buffer + nullOffset, v.isNull() ? -1 : 0);
        if (v.isNull())
            continue;
        try {
            putValue(att, tra, type, scale, length, charset, subType, buffer + offset, v);
        } catch (const ValueError& e) {
            throw EngineError("параметр :" + *params[i].name + ": " + e.what());
        }
    }
}

void readMessage(Firebird::IAttachment* att, Firebird::ITransaction* tra, const std::vector<FieldLayout>& layout,
                 const unsigned char* buffer, std::vector<Value>& row)
{
    // The values of the previous row are overwritten, so that texts reuse their storage.
    row.resize(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const auto& [type, scale, length, charset, subType, offset, nullOffset] = layout[i];
        const unsigned char* at = buffer + offset;
        if (load<ISC_SHORT>(buffer + nullOffset) != 0)
            ValueAccess::data(row[i]) = std::monostate();
        else if (type == SQL_TEXT) // CHAR keeps the padding the engine gives it; the program trims where it must
            textInto(row[i], at, length, charset);
        else if (type == SQL_VARYING)
            textInto(row[i], at + sizeof(ISC_USHORT), load<ISC_USHORT>(at), charset);
        else
            getValue(att, tra, type, scale, charset, subType, at, row[i]);
    }
}

} // namespace quorin::db::detail::fb
