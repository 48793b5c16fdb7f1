/*
 * Gives typed access to the raw bytes of one record. A typed read resolves the field reference to
 * an index, checks the field's type, cuts the field's bytes out with slot() and lets the codec
 * convert them; a write encodes the value first and puts it back through store(). Byte 0 holds the
 * deletion mark, so field offsets are shifted by one. Codec errors leave as DbfError through
 * fail(), which adds the table, record and field.
 */
#include "platform/dbf/Record.h"

#include "platform/dbf/FieldCodec.h"
#include "platform/dbf/TableLayout.h"

#include <stdexcept>

namespace quorin::dbf {

// The layout is shared, so a record stays readable after its table is closed or reloaded. The
// bytes must be a whole record long; that is left to Table, the one class that can call this.
Record::Record(std::shared_ptr<const detail::Layout> layout, std::string bytes, std::optional<std::size_t> index)
    : layout_(std::move(layout)), bytes_(std::move(bytes)), index_(index)
{
}

bool Record::deleted() const
{
    // A byte other than the deletion mark counts as live, whatever it is.
    return bytes_[0] == detail::deletedMark;
}

void Record::setDeleted(bool deleted)
{
    bytes_[0] = deleted ? detail::deletedMark : detail::liveMark;
}

std::size_t Record::fieldCount() const
{
    return layout_->fields.size();
}

const FieldDef& Record::field(FieldRef ref) const
{
    return layout_->fields[resolve(ref)];
}

bool Record::hasField(std::string_view name) const
{
    return layout_->find(name).has_value();
}

std::size_t Record::resolve(FieldRef ref) const
{
    // Methods resolve once and may pass the resulting index to another accessor, as text() does
    // with date(i), which then skips the search by name.
    if (ref.byName()) {
        if (const auto found = layout_->find(ref.name()))
            return *found;
        throw DbfError("В таблице " + layout_->file.string() + " нет поля " + std::string(ref.name()));
    }
    // A negative int in a FieldRef has become a huge unsigned index and is caught here as well.
    if (ref.index() >= layout_->fields.size())
        throw DbfError("В таблице " + layout_->file.string() + " нет поля № " + std::to_string(ref.index() + 1));
    return ref.index();
}

std::string_view Record::slot(std::size_t field) const
{
    // The view points into bytes_ and is good only until they change. A field at offset 0 starts
    // at byte 1.
    return std::string_view(bytes_).substr(1 + layout_->offsets[field],
                                           static_cast<std::size_t>(layout_->fields[field].length));
}

void Record::store(std::size_t field, const std::string& value)
{
    // Replaces as many bytes as it inserts, so the record keeps its length. The value must fill
    // the field exactly: a shorter one would leave old bytes behind it, a longer one would run
    // into the next field.
    bytes_.replace(1 + layout_->offsets[field], value.size(), value);
}

void Record::fail(std::size_t field, const std::string& reason) const
{
    std::string where = "Таблица " + layout_->file.string();
    // A new record has no index yet, so its message leaves the number out; others are counted from
    // 1.
    if (index_)
        where += ", запись " + std::to_string(*index_ + 1);
    throw DbfError(where + ", поле " + layout_->fields[field].name + ": " + reason);
}

void Record::requireType(std::size_t field, std::string_view allowed, const char* what) const
{
    // The enum's values are the dBase type letters, which is why callers can list the allowed
    // types as text such as "NF".
    const char type = static_cast<char>(layout_->fields[field].type);
    if (allowed.find(type) == std::string_view::npos)
        fail(field, std::string("поле типа ") + type + " не " + what);
}

std::string Record::text(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    const std::string_view raw = slot(i);
    switch (layout_->fields[i].type) {
    case FieldType::Character:
        return detail::decodeText(raw, layout_->codePage);
    case FieldType::Date: {
        // Going through date() means that bytes which are no date throw here too instead of being
        // returned as text.
        const auto value = date(i);
        return value ? value->toDateText() : std::string();
    }
    case FieldType::Logical: {
        const auto value = logical(i);
        return value ? (*value ? "T" : "F") : "";
    }
    default: { // numbers, and the block number of a memo field
        const auto first = raw.find_first_not_of(' ');
        // The length is given because a plain literal would end at its NUL. Blanks and NULs are
        // cut at the end, only blanks at the start: two blanks, "12" and a NUL give first 2, last
        // 3 and the text "12". A field of NULs alone finds no last character and gives an empty
        // text.
        const auto last = raw.find_last_not_of(std::string_view(" \0", 2));
        return first == std::string_view::npos || last == std::string_view::npos || last < first
                   ? std::string()
                   : std::string(raw.substr(first, last - first + 1));
    }
    }
}

std::optional<double> Record::number(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    requireType(i, "NF", "является числом");
    try {
        return detail::decodeNumber(slot(i));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

std::optional<std::int64_t> Record::integer(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    // Fields with decimals are accepted as well; turning them into a whole number is left to the
    // codec.
    requireType(i, "NF", "является числом");
    try {
        return detail::decodeInteger(slot(i));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

std::optional<DateTime> Record::date(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    requireType(i, "D", "является датой");
    try {
        return detail::decodeDate(slot(i));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

std::optional<bool> Record::logical(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    requireType(i, "L", "является логическим");
    return detail::decodeLogical(slot(i));
}

bool Record::isEmpty(FieldRef ref) const
{
    const std::size_t i = resolve(ref);
    const std::string_view raw = slot(i);
    // Zeros are not blank to isBlank(), so they are tested apart, and only for dates: a number of
    // eight zeros is a value.
    if (layout_->fields[i].type == FieldType::Date && raw == "00000000")
        return true;
    return detail::isBlank(raw);
}

std::string Record::rawBytes(FieldRef ref) const
{
    return std::string(slot(resolve(ref)));
}

std::string_view Record::rawView(FieldRef ref) const
{
    return slot(resolve(ref));
}

void Record::setText(FieldRef ref, std::string_view utf8)
{
    const std::size_t i = resolve(ref);
    requireType(i, "C", "принимает текст");
    try {
        // Encoding finishes before store() begins, so a text that is refused leaves the record as
        // it was.
        store(i, detail::encodeText(utf8, layout_->codePage, layout_->fields[i].length));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

void Record::setNumber(FieldRef ref, double value)
{
    const std::size_t i = resolve(ref);
    requireType(i, "NF", "принимает число");
    try {
        store(i, detail::encodeNumber(value, layout_->fields[i].length, layout_->fields[i].decimals));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

void Record::setInteger(FieldRef ref, std::int64_t value)
{
    const std::size_t i = resolve(ref);
    requireType(i, "NF", "принимает число");
    try {
        store(i, detail::encodeInteger(value, layout_->fields[i].length, layout_->fields[i].decimals));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

void Record::setDate(FieldRef ref, std::optional<DateTime> value)
{
    const std::size_t i = resolve(ref);
    requireType(i, "D", "принимает дату");
    try {
        store(i, detail::encodeDate(value));
    } catch (const std::invalid_argument& e) {
        fail(i, e.what());
    }
}

void Record::setLogical(FieldRef ref, std::optional<bool> value)
{
    const std::size_t i = resolve(ref);
    requireType(i, "L", "принимает логическое значение");
    store(i, detail::encodeLogical(value));
}

void Record::clear(FieldRef ref)
{
    const std::size_t i = resolve(ref);
    // No type check is needed, since blanks stand for an empty field in every type.
    store(i, std::string(static_cast<std::size_t>(layout_->fields[i].length), ' '));
}

void Record::setRawBytes(FieldRef ref, std::string_view bytes)
{
    const std::size_t i = resolve(ref);
    const auto length = static_cast<std::size_t>(layout_->fields[i].length);
    // Bytes that are too long are refused, not cut.
    if (bytes.size() > length)
        fail(i, std::to_string(bytes.size()) + " байт не помещаются в поле длиной " + std::to_string(length));
    std::string value(bytes);
    // Padding overwrites the rest of the old value: "ab" in a field of 5 is stored with three
    // blanks behind it.
    value.resize(length, ' ');
    store(i, value);
}

} // namespace quorin::dbf
