#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace quorin::db {

namespace {

std::string lowerName(std::string_view name)
{
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

// Engines quote the offending value in some messages ("conversion error from
// string ...", "invalid input syntax for type integer: ..."); the texts of the
// parameters are personal data and must not reach an error.
std::string scrubValues(std::string message, const std::vector<std::optional<Value>>& values)
{
    for (const auto& v : values) {
        if (!v || v->kind() != ValueKind::Text)
            continue;
        const std::string full = v->toText();
        for (const auto& text : {full, std::string(detail::trimBlanks(full))}) {
            if (text.empty())
                continue;
            replaceAll(message, "\"" + text + "\"", "\"***\"");
            replaceAll(message, "'" + text + "'", "'***'");
            if (text.size() >= 3)
                replaceAll(message, text, "***");
        }
    }
    return message;
}

} // namespace

Statement::Statement(Transaction& transaction, std::string sql, std::string step)
    : transaction_(transaction),
      sql_(std::move(sql)),
      step_(std::move(step)),
      parsed_(parseSqlParams(sql_, transaction.connection().paramStyle())),
      values_(parsed_.names.size())
{
}

Statement::~Statement()
{
    dropCursor();
}

void Statement::fail(const std::string& message, DbErrorKind kind) const
{
    throw DbError(step_, sql_, message, kind);
}

void Statement::failOn(const std::exception& e) const
{
    const auto* engine = dynamic_cast<const detail::EngineError*>(&e);
    fail(scrubValues(e.what(), values_), engine ? engine->kind() : DbErrorKind::Other);
}

Statement& Statement::set(std::string_view name, Value value)
{
    const auto key = lowerName(name);
    const auto it = std::find(parsed_.names.begin(), parsed_.names.end(), key);
    if (it == parsed_.names.end())
        fail("в запросе нет параметра :" + key);
    values_[static_cast<std::size_t>(it - parsed_.names.begin())] = std::move(value);
    return *this;
}

void Statement::clearParams()
{
    for (auto& v : values_)
        v = Value();
}

std::unique_ptr<detail::NativeCursor> Statement::run(std::int64_t* affected)
{
    dropCursor();
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!values_[i])
            fail("параметр :" + parsed_.names[i] + " не задан");

    try {
        auto& connection = transaction_.connection();
        std::vector<detail::BoundParam> params;
        if (connection.paramStyle() == ParamStyle::Question) {
            for (auto index : parsed_.order)
                params.push_back({&*values_[index], &parsed_.names[index]});
        } else {
            for (std::size_t i = 0; i < values_.size(); ++i)
                params.push_back({&*values_[i], &parsed_.names[i]});
        }
        auto& tr = transaction_.native();
        if (!native_ || preparedEpoch_ != connection.epoch_) {
            native_.reset();
            native_ = connection.prepareNative(tr, parsed_.text);
            preparedEpoch_ = connection.epoch_;
        }
        std::int64_t count = 0;
        auto cursor = native_->run(tr, params, count);
        if (affected)
            *affected = count;
        return cursor;
    } catch (const DbError& e) {
        if (!e.step().empty())
            throw;
        fail(e.engineMessage(), e.kind()); // the connection is gone: say which step met it
    } catch (const std::exception& e) {
        // engine errors and values the engine gave that do not convert
        failOn(e);
    }
}

std::vector<Row> Statement::fetchAll(std::size_t limit)
{
    auto cursor = run(nullptr);
    std::vector<Row> rows;
    if (!cursor)
        return rows;
    try {
        const auto columns = cursor->columns();
        std::vector<Value> values;
        while ((limit == 0 || rows.size() < limit) && cursor->fetch(values))
            rows.emplace_back(columns, std::move(values));
    } catch (const std::exception& e) {
        failOn(e);
    }
    return rows;
}

std::int64_t Statement::execute()
{
    std::int64_t affected = 0;
    run(&affected);
    return affected;
}

Row Statement::one()
{
    auto rows = fetchAll(2);
    if (rows.empty())
        fail("запрос не вернул ни одной строки, а ожидалась одна");
    if (rows.size() > 1)
        fail("запрос вернул больше одной строки, а ожидалась одна");
    return std::move(rows.front());
}

std::optional<Row> Statement::maybeOne()
{
    auto rows = fetchAll(2);
    if (rows.size() > 1)
        fail("запрос вернул больше одной строки, а ожидалось не больше одной");
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<Row> Statement::all()
{
    return fetchAll(0);
}

Value Statement::scalar()
{
    const Row row = one();
    if (row.size() == 0)
        fail("запрос не вернул ни одного поля");
    return Value(row.at(0)).named(row.columns().front());
}

void Statement::open()
{
    auto cursor = run(nullptr);
    if (!cursor)
        fail("запрос не возвращает строк, курсор не открыт");
    cursor_ = std::move(cursor);
    row_ = Row();
    transaction_.cursors_.push_back(this);
}

bool Statement::next()
{
    if (!cursor_)
        fail("курсор не открыт (или закрыт концом транзакции)");
    std::vector<Value> values;
    bool more = false;
    try {
        more = cursor_->fetch(values);
    } catch (const std::exception& e) {
        dropCursor();
        failOn(e);
    }
    if (!more) {
        dropCursor();
        row_ = Row();
        return false;
    }
    row_ = Row(cursor_->columns(), std::move(values));
    return true;
}

const Row& Statement::row() const
{
    return row_;
}

void Statement::close()
{
    dropCursor();
}

void Statement::dropCursor()
{
    if (!cursor_)
        return;
    cursor_.reset();
    auto& list = transaction_.cursors_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

} // namespace quorin::db
