#include "platform/db/PackedRows.h"

#include "platform/db/Native.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace quorin::db {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

void putNumber(std::string& out, std::uint64_t n)
{
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::uint64_t takeNumber(const std::string& in, std::size_t& at)
{
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

// The bytes of a fixed-size value, as they are.
template <typename T>
void putBytes(std::string& out, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T>
T takeBytes(const std::string& in, std::size_t& at)
{
    T value;
    std::memcpy(&value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Small integers, negative ones too, take a byte or two.
std::uint64_t zigzag(std::int64_t n)
{
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
std::int64_t unzigzag(std::uint64_t n)
{
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

void put(std::string& out, const Value& value)
{
    out.push_back(static_cast<char>(value.kind()));
    switch (value.kind()) {
    case ValueKind::Null:
        break;
    case ValueKind::Int:
        putNumber(out, zigzag(value.toInt()));
        break;
    case ValueKind::Double:
        putBytes(out, value.toDouble());
        break;
    case ValueKind::Text: {
        const std::string& text = *value.textIf();
        const std::size_t kept = text.find_last_not_of(' ') + 1; // 0 for all blanks (npos + 1)
        putNumber(out, kept);
        out.append(text, 0, kept);
        putNumber(out, text.size() - kept);
        break;
    }
    case ValueKind::Date:
        putBytes(out, value.toDate().days());
        break;
    case ValueKind::Money:
        putBytes(out, value.toMoney().raw());
        break;
    case ValueKind::Bool:
        out.push_back(value.toBool() ? 1 : 0);
        break;
    }
}

// Sets the value in place: a text keeps its storage, and the value its name.
void take(const std::string& in, std::size_t& at, Value& value)
{
    auto& data = detail::ValueAccess::data(value);
    switch (static_cast<ValueKind>(in[at++])) {
    case ValueKind::Null:
        data = std::monostate();
        break;
    case ValueKind::Int:
        data = unzigzag(takeNumber(in, at));
        break;
    case ValueKind::Double:
        data = takeBytes<double>(in, at);
        break;
    case ValueKind::Text: {
        std::string& text = detail::ValueAccess::text(value);
        const auto kept = static_cast<std::size_t>(takeNumber(in, at));
        text.assign(in.data() + at, kept);
        at += kept;
        if (const auto blanks = static_cast<std::size_t>(takeNumber(in, at)))
            text.append(blanks, ' ');
        break;
    }
    case ValueKind::Date:
        data = DateTime(takeBytes<double>(in, at));
        break;
    case ValueKind::Money:
        data = Money::fromRaw(takeBytes<std::int64_t>(in, at));
        break;
    case ValueKind::Bool:
        data = in[at++] != 0;
        break;
    }
}

} // namespace

void PackedRows::add(const Row& row)
{
    if (!columns_)
        columns_ = row.columns_;
    if (row.size() != (columns_ ? columns_->size() : 0))
        throw std::logic_error("PackedRows: a row of " + std::to_string(row.size()) + " columns among rows of " +
                               std::to_string(columns_ ? columns_->size() : 0));
    packing_.clear();
    for (std::size_t i = 0; i < row.size(); ++i)
        put(packing_, row.at(i));
    if (chunks_.empty() || chunks_.back().size() + packing_.size() > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunk, packing_.size()));
    }
    starts_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1),
                       static_cast<std::uint32_t>(chunks_.back().size())});
    chunks_.back() += packing_;
    ++count_;
}

void PackedRows::reorder(std::vector<std::size_t> order)
{
    if (order.size() != count_)
        throw std::logic_error("PackedRows: an order of " + std::to_string(order.size()) + " rows for " +
                               std::to_string(count_));
    std::vector<bool> seen(count_);
    for (const std::size_t at : order) {
        if (at >= count_ || seen[at])
            throw std::logic_error("PackedRows: an order that does not give each of " + std::to_string(count_) +
                                   " rows once");
        seen[at] = true;
    }
    order_ = std::move(order);
}

bool PackedRows::Walk::next()
{
    if (taken_ == rows_.count_)
        return false;
    if (!rows_.order_.empty()) {
        const Start start = rows_.starts_[rows_.order_[taken_]];
        chunk_ = start.chunk;
        offset_ = start.offset;
    } else if (offset_ == rows_.chunks_[chunk_].size() && chunk_ + 1 < rows_.chunks_.size()) {
        ++chunk_;
        offset_ = 0;
    }
    ++taken_;
    unpack(static_cast<std::uint32_t>(chunk_), offset_);
    return true;
}

const Row& PackedRows::Walk::at(std::size_t position)
{
    if (position >= rows_.count_)
        throw std::out_of_range("PackedRows: row " + std::to_string(position) + " of " +
                                std::to_string(rows_.count_));
    const Start start = rows_.starts_[position];
    std::size_t offset = start.offset;
    unpack(start.chunk, offset);
    return row_;
}

void PackedRows::Walk::unpack(std::uint32_t chunk, std::size_t& offset)
{
    if (!row_.columns_) {
        row_.columns_ = rows_.columns_;
        row_.values_.resize(rows_.columns_ ? rows_.columns_->size() : 0);
        row_.nameValues();
    }
    const std::string& bytes = rows_.chunks_[chunk];
    for (Value& value : row_.values_)
        take(bytes, offset, value);
}

} // namespace quorin::db
