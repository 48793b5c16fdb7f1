#pragma once

#include "platform/core/DateTime.h"
#include "platform/dbf/DbfTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::dbf {

namespace detail {
struct Layout;
}

// A field named by its position (from 0) or by its name (any case).
class FieldRef {
public:
    FieldRef(int index) : index_(static_cast<std::size_t>(index)) {}
    FieldRef(std::size_t index) : index_(index) {}
    FieldRef(const char* name) : name_(name), byName_(true) {}
    FieldRef(std::string_view name) : name_(name), byName_(true) {}
    FieldRef(const std::string& name) : name_(name), byName_(true) {}

    bool byName() const { return byName_; }
    std::size_t index() const { return index_; }
    std::string_view name() const { return name_; }

private:
    std::size_t index_ = 0;
    std::string_view name_;
    bool byName_ = false;
};

// One record of a table: a copy of its bytes with typed access. Changes stay
// in the copy until the table writes it (Table::update, Table::append).
class Record {
public:
    bool deleted() const;
    void setDeleted(bool deleted);

    // Position of the record in its table, from 0; nullopt for a new record.
    std::optional<std::size_t> index() const { return index_; }

    std::size_t fieldCount() const;
    const FieldDef& field(FieldRef ref) const;
    bool hasField(std::string_view name) const;

    // Character fields: the text without trailing blanks, in UTF-8. Other
    // fields as written: numbers and the block number of a memo field trimmed,
    // dates dd.mm.yyyy, logicals "T"/"F"; empty when blank.
    std::string text(FieldRef ref) const;
    // Numeric and float fields; nullopt when blank. A field that does not hold
    // a number throws.
    std::optional<double> number(FieldRef ref) const;
    std::optional<std::int64_t> integer(FieldRef ref) const;
    // Date fields; nullopt when blank.
    std::optional<DateTime> date(FieldRef ref) const;
    // Logical fields; nullopt when neither true nor false.
    std::optional<bool> logical(FieldRef ref) const;
    // True when the field holds nothing: blanks only (a date of zeros too).
    bool isEmpty(FieldRef ref) const;
    // The field's bytes as stored, unconverted.
    std::string rawBytes(FieldRef ref) const;
    // The same bytes without a copy, while the record lives unchanged.
    std::string_view rawView(FieldRef ref) const;

    // Throw DbfError when the field's type does not take the value or the
    // value does not fit.
    void setText(FieldRef ref, std::string_view utf8);
    void setNumber(FieldRef ref, double value);
    void setInteger(FieldRef ref, std::int64_t value);
    void setDate(FieldRef ref, std::optional<DateTime> value);
    void setLogical(FieldRef ref, std::optional<bool> value);
    void clear(FieldRef ref);
    // Stores bytes as they are, padded with blanks to the field's length.
    void setRawBytes(FieldRef ref, std::string_view bytes);

    const std::string& bytes() const { return bytes_; }

private:
    friend class Table;
    Record(std::shared_ptr<const detail::Layout> layout, std::string bytes, std::optional<std::size_t> index);

    std::size_t resolve(FieldRef ref) const;
    std::string_view slot(std::size_t field) const;
    void store(std::size_t field, const std::string& value);
    void requireType(std::size_t field, std::string_view allowed, const char* what) const;
    [[noreturn]] void fail(std::size_t field, const std::string& reason) const;

    std::shared_ptr<const detail::Layout> layout_;
    std::string bytes_;
    std::optional<std::size_t> index_;
};

} // namespace quorin::dbf
