#include "platform/db/Row.h"

#include "platform/db/DbError.h"
#include "platform/db/Names.h"
#include "platform/text/Case.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quorin::db {

using detail::foldedName;

namespace {

// Places a column name keeps: up to 2^16 columns, in columns numbered up to 2^48.
constexpr int kPlaceBits = 16;
std::atomic<std::uint64_t> columnsMade{0};

} // namespace

Columns::Columns(std::vector<std::string> names)
    : names_(std::move(names)), serial_(columnsMade.fetch_add(1, std::memory_order_relaxed) + 1)
{
    interned_.reserve(names_.size());
    positions_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        interned_.push_back(detail::internName(names_[i]));
        folded_.push_back(text::toLowerAscii(names_[i]));
        first_.push_back(positions_.try_emplace(folded_.back(), static_cast<int>(i)).second);
    }
}

bool Columns::isAt(std::size_t index, std::string_view name) const
{
    // a name used twice is found at its first place, as the hash finds it;
    // callers mostly spell a name as the result does or in lower case, which
    // one memcmp each sees before letters are compared one by one
    if (index >= names_.size() || names_[index].size() != name.size() || !first_[index])
        return false;
    return std::memcmp(names_[index].data(), name.data(), name.size()) == 0 ||
           std::memcmp(folded_[index].data(), name.data(), name.size()) == 0 ||
           text::equalsIgnoringAsciiCase(folded_[index], name);
}

int Columns::find(std::string_view name, std::size_t hint) const
{
    if (isAt(hint, name))
        return static_cast<int>(hint);
    return find(name);
}

int Columns::find(std::string_view name) const
{
    // Callers name a row's fields with the same texts row after row (mostly
    // literals), in an order of their own: where a text was found last is
    // tried first, per thread, and taken only when the column has that name,
    // so a stale place costs a comparison and nothing else.
    struct Seen {
        const Columns* columns = nullptr;
        const char* text = nullptr;
        int at = -1;
    };
    thread_local std::array<Seen, 256> seen{};
    auto& last = seen[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3 ^ name.size()) % seen.size()];
    if (last.columns == this && last.text == name.data() && isAt(static_cast<std::size_t>(last.at), name))
        return last.at;
    const auto it = positions_.find(foldedName(name));
    if (it == positions_.end())
        return -1;
    last = {this, name.data(), it->second};
    return it->second;
}

Row::Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
    nameValues();
}

void Row::nameValues()
{
    if (!columns_)
        return;
    const std::size_t n = std::min(values_.size(), columns_->size());
    for (std::size_t i = 0; i < n; ++i)
        values_[i].name_ = columns_->nameOf(i);
}

const Value& Row::operator[](std::string_view name) const
{
    return found(columns_ ? columns_->find(name, next_) : -1, name);
}

const Value& Row::operator[](const ColumnName& name) const
{
    if (!columns_)
        return found(-1, name.name_);
    const std::uint64_t last = name.found_.load(std::memory_order_relaxed);
    if (last >> kPlaceBits == columns_->serial()) {
        const std::size_t place = last & ((1u << kPlaceBits) - 1);
        next_ = place + 1;
        return values_[place];
    }
    const int i = columns_->find(name.name_);
    if (i >= 0 && static_cast<std::size_t>(i) < (1u << kPlaceBits))
        name.found_.store(columns_->serial() << kPlaceBits | static_cast<std::uint64_t>(i), std::memory_order_relaxed);
    return found(i, name.name_);
}

const Value& Row::found(int i, std::string_view name) const
{
    next_ = static_cast<std::size_t>(i + 1);
    if (i < 0) {
        std::string have;
        for (const auto& n : columns())
            have += (have.empty() ? "" : ", ") + n;
        throw ValueError("в строке нет поля \"" + std::string(name) + "\" (есть: " + have + ")");
    }
    return values_[static_cast<std::size_t>(i)];
}

const Value& Row::at(std::size_t index) const
{
    if (index >= values_.size())
        throw ValueError("в строке нет поля номер " + std::to_string(index + 1) + " (полей: " +
                         std::to_string(values_.size()) + ")");
    return values_[index];
}

bool Row::has(std::string_view name) const
{
    return columns_ && columns_->find(name) >= 0;
}

const std::vector<std::string>& Row::columns() const
{
    static const std::vector<std::string> none;
    return columns_ ? columns_->names() : none;
}

} // namespace quorin::db
