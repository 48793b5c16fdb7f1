#include "platform/db/Row.h"

#include "platform/db/DbError.h"

namespace quorin::db {

namespace {

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string foldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

} // namespace

Columns::Columns(std::vector<std::string> names) : names_(std::move(names))
{
    interned_.reserve(names_.size());
    positions_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        interned_.push_back(detail::internName(names_[i]));
        folded_.push_back(foldCase(names_[i]));
        first_.push_back(positions_.try_emplace(folded_.back(), static_cast<int>(i)).second);
    }
}

int Columns::find(std::string_view name, std::size_t hint) const
{
    if (hint < folded_.size() && folded_[hint].size() == name.size()) {
        const auto& candidate = folded_[hint];
        std::size_t i = 0;
        while (i < name.size() && candidate[i] == lower(name[i]))
            ++i;
        // a name used twice is found at its first place, as find() finds it
        if (i == name.size() && first_[hint])
            return static_cast<int>(hint);
    }
    return find(name);
}

int Columns::find(std::string_view name) const
{
    // Field names are short: fold them on the stack.
    char buffer[64];
    if (name.size() > sizeof buffer) {
        const auto it = positions_.find(foldCase(name));
        return it == positions_.end() ? -1 : it->second;
    }
    for (std::size_t i = 0; i < name.size(); ++i)
        buffer[i] = lower(name[i]);
    thread_local std::string key;
    key.assign(buffer, name.size());
    const auto it = positions_.find(key);
    return it == positions_.end() ? -1 : it->second;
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
    const int i = columns_ ? columns_->find(name, next_) : -1;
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
