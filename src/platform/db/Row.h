#pragma once

#include "platform/db/Value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin::db {

// The column names of a result, shared by its rows.
class Columns {
public:
    explicit Columns(std::vector<std::string> names);
    const std::vector<std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }
    // Position of a name compared without regard to ASCII case; the first of
    // equal names wins. -1 when there is none.
    int find(std::string_view name) const;
    // The same, trying the column at `hint` first: rows are mostly read in the
    // order of their columns, so the next name is mostly the next column.
    int find(std::string_view name, std::size_t hint) const;
    // The lasting copy of a column's name that its values carry.
    const std::string* nameOf(std::size_t index) const { return interned_[index]; }
    // A number no other columns of the program's life have (0 for none).
    std::uint64_t serial() const { return serial_; }

private:
    // Whether the column at index is the first of those named so.
    bool isAt(std::size_t index, std::string_view name) const;

    std::vector<std::string> names_;
    std::vector<std::string> folded_; // the names in lower case
    std::vector<unsigned char> first_; // whether no column before has the same name
    std::vector<const std::string*> interned_;
    std::unordered_map<std::string, int> positions_; // by the name in lower case
    std::uint64_t serial_;
};

// A column's name that keeps where it was found last, with the columns it
// was found in: asked of the rows of one result one after another, it finds
// its column by one comparison, and rows of other columns look it up.
class ColumnName {
public:
    explicit ColumnName(std::string name) : name_(std::move(name)) {}
    ColumnName(const ColumnName& other) : name_(other.name_), found_(other.found_.load(std::memory_order_relaxed)) {}
    ColumnName& operator=(const ColumnName&) = delete;
    const std::string& text() const { return name_; }

private:
    friend class Row;
    std::string name_;
    // The serial number of the columns times 2^16, plus the place: one word,
    // so that a thread never sees the place of other columns.
    mutable std::atomic<std::uint64_t> found_{0};
};

// One row of a result. Fields are looked up by name without regard to case;
// a name the row does not have is a ValueError that lists the names it has.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const Columns> columns, std::vector<Value> values);

    // The value carries the field's name, so that a NULL read names it.
    const Value& operator[](std::string_view name) const;
    const Value& operator[](const ColumnName& name) const;
    const Value& at(std::size_t index) const;
    bool has(std::string_view name) const;
    const std::vector<std::string>& columns() const;
    std::size_t size() const { return values_.size(); }

private:
    friend class Statement;
    friend class PackedRows;

    // Gives the values their fields' names once they are filled in.
    void nameValues();
    // The value at the place found for the name, -1 for none.
    const Value& found(int at, std::string_view name) const;

    std::shared_ptr<const Columns> columns_;
    std::vector<Value> values_;
    mutable std::size_t next_ = 0; // where the next field looked up by name probably is
};

} // namespace quorin::db
