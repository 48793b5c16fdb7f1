/*
 * Loads dBase tables into an in-memory SQLite database and rewrites statement text so that the
 * file names in it refer to the loaded copies. The constructor opens the connection, creates the
 * transaction, loads the requested tables that the folder holds and then commits. Loading creates
 * an SQL table, inserts the records not marked deleted and enters the quoted name into tables_.
 * That map is what sql() consults for every file name it meets, and statement() passes its text
 * through sql() before running it in the same transaction object.
 */
#include "platform/dbf/LocalSql.h"

#include "platform/dbf/FieldCodec.h"

#include "platform/db/DbError.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"

namespace quorin::dbf {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view dbfSuffix = ".dbf";

// A quote inside the name is doubled, so the name stays one SQL identifier: a"b becomes "a""b".
std::string quotedName(std::string_view name, char quote)
{
    std::string out(1, quote);
    for (const char c : name) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

// The name as a key: letters folded, ".dbf" dropped.
std::string tableKey(std::string_view name)
{
    std::string key = text::foldCase(name);
    // Folding comes first so that the suffix matches in any case. The strict size test leaves a
    // name that is only ".dbf" as it is instead of making an empty key.
    if (key.size() > dbfSuffix.size() && key.ends_with(dbfSuffix))
        key.resize(key.size() - dbfSuffix.size());
    return key;
}

bool endsWithDbf(std::string_view text)
{
    // At least one character must stand before the suffix; the size test also keeps the
    // subtraction from wrapping.
    return text.size() > dbfSuffix.size() &&
           text::equalsIgnoringAsciiCase(text.substr(text.size() - dbfSuffix.size()), dbfSuffix);
}

// Letters, digits, "_" and every byte of a non-ASCII character.
bool isNameChar(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and fail the first comparison.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// The end of a quoted run that starts at `start` (its quote doubled inside).
std::size_t quotedEnd(std::string_view text, std::size_t start, char quote)
{
    // The result is the index after the closing quote, or the end of the text when the run is
    // never closed. In 'it''s' the quotes at 3 and 4 are a pair, so the scan goes on at 5, and the
    // quote at 6 gives 7.
    std::size_t i = start + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

// The end of a comment that starts at `start`, or npos when none starts there.
std::size_t commentEnd(std::string_view text, std::size_t start)
{
    // A line comment ends before its newline, which the caller then copies as ordinary text.
    if (text.compare(start, 2, "--") == 0) {
        const auto end = text.find('\n', start);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (text.compare(start, 2, "/*") == 0) {
        const auto end = text.find("*/", start + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return std::string_view::npos;
}

// The declared type has to agree with what bindingOf() chooses for the same field: a Numeric field
// is an integer only with zero decimals, a Float field is real whatever its decimals.
const char* columnType(const FieldDef& field)
{
    switch (field.type) {
    case FieldType::Numeric: return field.decimals == 0 ? "INTEGER" : "REAL";
    case FieldType::Float: return "REAL";
    case FieldType::Date: return "DATE";
    case FieldType::Logical: return "BOOLEAN";
    case FieldType::Character:
    case FieldType::Memo: break;
    }
    return "TEXT";
}

// How a field's bytes are bound: as Record reads them, a blank field NULL.
enum class Binding { Integer, Real, Date, Logical, Text, Memo };

// Worked out once per field before the rows are read, so that bindRecord() needs no field
// definitions.
Binding bindingOf(const FieldDef& field)
{
    switch (field.type) {
    case FieldType::Numeric: return field.decimals == 0 ? Binding::Integer : Binding::Real;
    case FieldType::Float: return Binding::Real;
    case FieldType::Date: return Binding::Date;
    case FieldType::Logical: return Binding::Logical;
    case FieldType::Character: return Binding::Text;
    case FieldType::Memo: break;
    }
    return Binding::Memo;
}

// Binds the record's fields by position, a blank one left NULL; texts stay in
// `texts` (one per field) until the row is inserted. A number, date or
// logical read from a blank field is nullopt, as an empty text is a blank C
// field, so only a memo field asks whether it is blank.
void bindRecord(db::SqliteInsert& add, const Record& record, const std::vector<Binding>& bindings,
                CodePage codePage, std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // SQLite numbers its parameters from 1, fields count from 0.
        const int at = static_cast<int>(i) + 1;
        switch (bindings[i]) {
        case Binding::Integer:
            if (const auto v = record.integer(i))
                add.setInteger(at, *v);
            break;
        case Binding::Real:
            if (const auto v = record.number(i))
                add.setReal(at, *v);
            break;
        case Binding::Date:
            if (const auto v = record.date(i))
                add.setDate(at, *v);
            break;
        case Binding::Logical:
            if (const auto v = record.logical(i))
                add.setInteger(at, *v ? 1 : 0);
            break;
        case Binding::Text:
            // The view points either into the record's bytes or into texts[i]. Both must stay
            // unchanged until the row is inserted, which holds because the caller keeps the record
            // and the buffers alive past insert().
            if (const auto text = detail::decodeText(record.rawView(i), codePage, texts[i]); !text.empty())
                add.setText(at, text);
            break;
        case Binding::Memo:
            if (!record.isEmpty(i)) {
                // text() returns a new string, here the block number the field holds, so it needs
                // a place that outlives this call.
                texts[i] = record.text(i);
                add.setText(at, texts[i]);
            }
            break;
        }
    }
}

} // namespace

LocalSql::LocalSql(const fs::path& folder, const std::vector<std::string>& tableNames, OpenOptions options)
    : folder_(folder)
{
    connection_ = db::sqliteConnection(":memory:");
    connection_->connect();
    // The transaction is built on the connection, so it comes second here and, being the later
    // member, is destroyed first.
    transaction_ = std::make_unique<db::Transaction>(*connection_);
    for (const auto& tableName : tableNames) {
        std::string fileName = tableName;
        // An extension of whatever kind suppresses the suffix: "mtl" is looked for as "mtl.dbf",
        // "mtl.old" as it stands.
        if (!fs::path(fileName).has_extension())
            fileName += dbfSuffix;
        const std::string key = tableKey(fileName);
        // "mtl" and "MTL.dbf" give the same key; loading the second would try to create an
        // existing table.
        if (tables_.contains(key))
            continue;
        if (const auto file = os::findFileCaseInsensitive(folder, fileName))
            loadTable(key, *file, options);
    }
    transaction_->commit();
}

// Defined here because the header only declares Connection and Transaction, and unique_ptr needs
// the complete types to destroy them.
LocalSql::~LocalSql() = default;

void LocalSql::loadTable(const std::string& key, const fs::path& file, OpenOptions options)
{
    // The options are a copy, so the caller's access mode is overridden for loading alone.
    options.access = Access::ReadOnly;
    Table table = Table::open(file, options);
    const std::string name = quotedName(key, '"');
    const auto& fields = table.fields();

    // For key mtl with fields ID (N, no decimals) and NAME (C) the texts become: create table
    // "mtl" ("ID" INTEGER, "NAME" TEXT, _RECNO INTEGER PRIMARY KEY) and insert into "mtl" values
    // (?, ?, ?).
    std::string create = "create table " + name + " (";
    std::string insert = "insert into " + name + " values (";
    std::vector<Binding> bindings;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bindings.push_back(bindingOf(fields[i]));
        create += std::string(i ? ", " : "") + quotedName(fields[i].name, '"') + " " + columnType(fields[i]);
        insert += i ? ", ?" : "?";
    }
    // The record number is the row's key: a row is found by it without a scan,
    // and the table's order (and every index's order among equal keys) is the
    // file's.
    create += std::string(fields.empty() ? "" : ", ") + recordNumberColumn + " INTEGER PRIMARY KEY)";
    insert += fields.empty() ? "?)" : ", ?)";

    const std::string step = "Чтение таблицы " + file.string();
    try {
        db::Statement(*transaction_, create, step).execute();
        // Bound by position straight from the record's bytes: a package's
        // tables are some hundred thousand fields.
        db::SqliteInsert add(*connection_, insert, step);
        std::vector<std::string> texts(fields.size());
        const int recordNumberAt = static_cast<int>(fields.size()) + 1;
        for (std::size_t r = 0; r < table.recordCount(); ++r) {
            const Record record = table.record(r);
            // The counter still advances over a deleted record, so the numbers keep matching the
            // file: with record 1 deleted, the rows carry 0 and 2.
            if (record.deleted())
                continue;
            bindRecord(add, record, bindings, table.codePage(), texts);
            add.setInteger(recordNumberAt, static_cast<std::int64_t>(r));
            add.insert();
        }
    } catch (const db::DbError& e) {
        // Only database errors are wrapped; a DbfError from reading a record passes through with
        // its own message.
        throw DbfError("Таблица " + file.string() + " не загружена: " + e.what());
    }
    tables_.emplace(key, name);
}

bool LocalSql::hasTable(std::string_view name) const
{
    return tableFor(name) != nullptr;
}

// The pointer leads into the map and stays good for the object's life, as entries are added only
// during construction.
const std::string* LocalSql::tableFor(std::string_view name) const
{
    const auto it = tables_.find(tableKey(name));
    return it == tables_.end() ? nullptr : &it->second;
}

std::string LocalSql::sql(std::string_view text) const
{
    const auto table = [&](std::string_view fileName) -> const std::string& {
        if (const auto* found = tableFor(fileName))
            return *found;
        throw DbfError("В папке " + folder_.string() + " нет таблицы " + std::string(fileName));
    };

    // One pass from left to right copies everything but table names: select * from Mtl.dbf where
    // s='mtl.dbf' becomes select * from "mtl" where s='mtl.dbf'.
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Comments are tested before quotes, so an apostrophe inside a comment does not open a
        // literal.
        std::size_t end = commentEnd(text, i);
        if (end != std::string_view::npos || c == '\'') {
            if (c == '\'')
                end = quotedEnd(text, i, '\'');
            out.append(text.substr(i, end - i));
            i = end;
        } else if (c == '"') {
            // A quoted "name.dbf" is a table too.
            end = quotedEnd(text, i, '"');
            // The length test keeps a lone quote at the end of the text from counting as its own
            // close.
            const bool closed = end - i >= 2 && text[end - 1] == '"';
            const std::string_view inner = closed ? text.substr(i + 1, end - i - 2) : std::string_view();
            out += endsWithDbf(inner) ? table(inner) : std::string(text.substr(i, end - i));
            i = end;
        } else if (isNameChar(c)) {
            end = i;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            // In "mtl.dbf," the word ends at 3 and `after` is 7. The bound is tested first, so
            // text[end] exists, and the character behind the suffix must not continue the name:
            // "mtl.dbfx" is no table.
            const std::size_t after = end + dbfSuffix.size();
            if (after <= text.size() && text[end] == '.' && endsWithDbf(text.substr(i, after - i)) &&
                (after == text.size() || !isNameChar(text[after]))) {
                out += table(text.substr(i, after - i));
                i = after;
            } else {
                // The word is copied whole, so the scan never resumes in the middle of a name.
                out.append(text.substr(i, end - i));
                i = end;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

db::Statement LocalSql::statement(std::string_view text, std::string step)
{
    // A name that was not loaded throws in sql(), before the statement is built.
    return db::Statement(*transaction_, sql(text), std::move(step));
}

} // namespace quorin::dbf
