#include "platform/db/Row.h"

#include "platform/db/DbError.h"

namespace quorin::db {

namespace {

std::string foldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

Columns::Columns(std::vector<std::string> names) : names_(std::move(names))
{
    folded_.reserve(names_.size());
    for (const auto& n : names_)
        folded_.push_back(foldCase(n));
}

int Columns::find(std::string_view name) const
{
    const auto key = foldCase(name);
    for (std::size_t i = 0; i < folded_.size(); ++i)
        if (folded_[i] == key)
            return static_cast<int>(i);
    return -1;
}

Row::Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
}

Value Row::operator[](std::string_view name) const
{
    const int i = columns_ ? columns_->find(name) : -1;
    if (i < 0) {
        std::string have;
        for (const auto& n : columns())
            have += (have.empty() ? "" : ", ") + n;
        throw ValueError("в строке нет поля \"" + std::string(name) + "\" (есть: " + have + ")");
    }
    return Value(values_[static_cast<std::size_t>(i)]).named(columns_->names()[static_cast<std::size_t>(i)]);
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
