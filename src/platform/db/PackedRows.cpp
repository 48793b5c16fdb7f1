/*
 * Packs rows into byte strings and unpacks them into one row that is used again and again. add()
 * has put() write each value as a kind byte and a body into a scratch buffer, then copies the
 * finished row into the last chunk and notes where it begins. A walk reads the bytes back with
 * take(), which must mirror put() kind by kind, because nothing in the bytes marks where a value
 * or a row ends. Without an order a walk runs straight through the chunks; with one, and in at(),
 * it jumps by the noted starts. A walk refers to the rows it was made from, so they must outlive
 * it.
 */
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

// What a chunk reserves at the least; a longer row gets a chunk of its own size.
constexpr std::size_t kChunk = 64 * 1024;
// The most bytes a number takes (64 bits, 7 to a byte).
constexpr std::size_t kMostNumber = 10;

// The values are written and read through pointers into buffers that are
// known to hold them: some two hundred values a row, each once per row added
// and once per row walked.
char* putNumber(char* out, std::uint64_t n)
{
    // The low seven bits go first, and a set top bit says that more follow: 300 becomes the bytes
    // AC 02, and 0 takes one byte.
    while (n >= 0x80) {
        *out++ = static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<char>(n);
    return out;
}

std::uint64_t takeNumber(const char*& in)
{
    std::uint64_t n = 0;
    // AC 02 gives 44, then 2 << 7 = 256, together 300. Only a clear top bit stops the loop, so
    // `in` must stand at a number that putNumber() wrote.
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

// The bytes of a fixed-size value, as they are.
template <typename T>
char* putBytes(char* out, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    // Values lie at any offset in the buffer, so they are copied with memcpy and not through a
    // cast pointer, which would need alignment.
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

template <typename T>
T takeBytes(const char*& in)
{
    T value;
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
    return value;
}

// Small integers, negative ones too, take a byte or two.
std::uint64_t zigzag(std::int64_t n)
{
    // 0, -1, 1, -2 become 0, 1, 2, 3. n >> 63 is all ones for a negative number and flips the
    // shifted bits; the shift itself is done unsigned so that it cannot overflow.
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
std::int64_t unzigzag(std::uint64_t n)
{
    // The low bit is the sign: 3 gives 1 ^ -1 = -2.
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

// The most bytes put() writes for the value.
std::size_t mostBytes(const Value& value)
{
    const std::string* text = value.textIf();
    // The kind byte, two numbers (the length and the blanks of a text), then the text or the eight
    // bytes of a fixed value. A text of 5 bytes counts as 26. A new kind with a longer body must
    // raise this, since put() checks no bounds.
    return 1 + 2 * kMostNumber + (text ? text->size() : sizeof(double));
}

// A text is its length without its trailing blanks, times two, plus one when
// blanks follow; its bytes; then the number of blanks, where there are some.
char* put(char* out, const Value& value)
{
    *out++ = static_cast<char>(value.kind());
    switch (value.kind()) {
    case ValueKind::Null:
        break;
    case ValueKind::Int:
        out = putNumber(out, zigzag(value.toInt()));
        break;
    case ValueKind::Double:
        out = putBytes(out, value.toDouble());
        break;
    case ValueKind::Text: {
        const std::string& text = *value.textIf();
        const std::size_t kept = text.find_last_not_of(' ') + 1; // 0 for all blanks (npos + 1)
        const std::size_t blanks = text.size() - kept;
        // "ab" with three blanks after it has kept = 2 and blanks = 3: the head is 5, then come
        // the two letters and the number 3, five bytes in all with the kind.
        out = putNumber(out, kept << 1 | (blanks ? 1 : 0));
        std::memcpy(out, text.data(), kept);
        out += kept;
        if (blanks)
            out = putNumber(out, blanks);
        break;
    }
    case ValueKind::Date:
        // take() reads this back as a double, and the raw money below as a 64-bit integer; the
        // types on both sides must stay the same.
        out = putBytes(out, value.toDate().days());
        break;
    case ValueKind::Money:
        out = putBytes(out, value.toMoney().raw());
        break;
    case ValueKind::Bool:
        *out++ = value.toBool() ? 1 : 0;
        break;
    }
    return out;
}

// Sets the value in place: a text keeps its storage, and the value its name.
void take(const char*& in, Value& value)
{
    auto& data = detail::ValueAccess::data(value);
    switch (static_cast<ValueKind>(*in++)) {
    case ValueKind::Null:
        data = std::monostate();
        break;
    case ValueKind::Int:
        data = unzigzag(takeNumber(in));
        break;
    case ValueKind::Double:
        data = takeBytes<double>(in);
        break;
    case ValueKind::Text: {
        std::string& text = detail::ValueAccess::text(value);
        const auto head = takeNumber(in);
        const auto kept = static_cast<std::size_t>(head >> 1);
        text.clear();
        if (kept)
            text.append(in, kept);
        in += kept;
        // The low bit of the head tells whether a number of blanks follows; reading one without it
        // would eat into the next value.
        if (head & 1)
            text.append(static_cast<std::size_t>(takeNumber(in)), ' ');
        break;
    }
    case ValueKind::Date:
        data = DateTime(takeBytes<double>(in));
        break;
    case ValueKind::Money:
        data = Money::fromRaw(takeBytes<std::int64_t>(in));
        break;
    case ValueKind::Bool:
        data = *in++ != 0;
        break;
    }
}

} // namespace

void PackedRows::add(const Row& row)
{
    // The first row settles the columns. Later rows are compared by their number of columns only,
    // not by name.
    if (!columns_)
        columns_ = row.columns_;
    if (row.size() != (columns_ ? columns_->size() : 0))
        throw std::logic_error("PackedRows: a row of " + std::to_string(row.size()) + " columns among rows of " +
                               std::to_string(columns_ ? columns_->size() : 0));
    std::size_t size = 0;
    for (const Value& value : row.values_) {
        // Room is made before put() writes, and at least doubled so that growth is rare. Resizing
        // may move the buffer, so the position is kept as an offset and the pointer taken afresh.
        if (const std::size_t most = size + mostBytes(value); packing_.size() < most)
            packing_.resize(std::max(most, 2 * packing_.size()));
        size = static_cast<std::size_t>(put(packing_.data() + size, value) - packing_.data());
    }
    // A row is never split, and a chunk is never filled past its capacity, so appending does not
    // move the rows it holds. With 65000 of 65536 bytes used, a row of 600 starts a new chunk.
    if (chunks_.empty() || chunks_.back().size() + size > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunk, size));
    }
    // Noted before the append, while the chunk's size is still the offset at which this row will
    // begin.
    starts_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1),
                       static_cast<std::uint32_t>(chunks_.back().size())});
    chunks_.back().append(packing_.data(), size);
    ++count_;
}

void PackedRows::reorder(std::vector<std::size_t> order)
{
    // All rows have to be added before this call, as next() looks up a place in the order for each
    // of them.
    if (order.size() != count_)
        throw std::logic_error("PackedRows: an order of " + std::to_string(order.size()) + " rows for " +
                               std::to_string(count_));
    std::vector<bool> seen(count_);
    for (const std::size_t at : order) {
        // With the length already equal, no position out of range and none repeated, every row is
        // named once. For three rows {2, 0, 1} passes, and {2, 0, 2} stops at its second 2.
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
        // The order gives a position as added, and starts_ turns it into a place in the chunks.
        const Start start = rows_.starts_[rows_.order_[taken_]];
        chunk_ = start.chunk;
        offset_ = start.offset;
    } else if (offset_ == rows_.chunks_[chunk_].size() && chunk_ + 1 < rows_.chunks_.size()) {
        // The last row of this chunk has been read, so the next one opens the following chunk.
        ++chunk_;
        offset_ = 0;
    }
    ++taken_;
    // Moves offset_ past the row, which is where the next one begins when no order is set.
    unpack(static_cast<std::uint32_t>(chunk_), offset_);
    return true;
}

const Row& PackedRows::Walk::at(std::size_t position)
{
    if (position >= rows_.count_)
        throw std::out_of_range("PackedRows: row " + std::to_string(position) + " of " +
                                std::to_string(rows_.count_));
    const Start start = rows_.starts_[position];
    // A copy, so that unpack() moves this offset and not the walk's own.
    std::size_t offset = start.offset;
    unpack(start.chunk, offset);
    return row_;
}

void PackedRows::Walk::unpack(std::uint32_t chunk, std::size_t& offset)
{
    // Done for the first row unpacked; later rows overwrite the same values. They are named after
    // the resize, when all of them exist.
    if (!row_.columns_) {
        row_.columns_ = rows_.columns_;
        row_.values_.resize(rows_.columns_ ? rows_.columns_->size() : 0);
        row_.nameValues();
    }
    const std::string& bytes = rows_.chunks_[chunk];
    const char* in = bytes.data() + offset;
    // The number of values comes from the columns alone, so it must equal what add() packed for
    // each row.
    for (Value& value : row_.values_)
        take(in, value);
    offset = static_cast<std::size_t>(in - bytes.data());
}

} // namespace quorin::db
