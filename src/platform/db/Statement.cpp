#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Names.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Transaction.h"
#include "platform/db/WaitSteps.h"
#include "platform/text/Case.h"

#include <algorithm>
#include <numeric>

namespace quorin::db {

namespace {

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
    : transaction_(transaction), sql_(std::move(sql)), step_(std::move(step))
{
    try {
        shape_ = transaction.connection().shapeOf(sql_);
    } catch (const DbError& e) {
        fail(e.engineMessage(), e.kind()); // the connection is gone
    }
    values_.resize(shape_->parsed.names.size());
}

Statement::~Statement()
{
    dropCursor();
    if (!native_ || !transaction_.connection_)
        return;
    auto& connection = *transaction_.connection_;
    if (preparedEpoch_ == connection.epoch_)
        connection.givePrepared(*shape_, std::move(native_));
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
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    // Parameters are mostly set in the same order at every run, often that of
    // the text: the one that followed the last one set the last time is tried
    // first, the next in the text until a name is set out of that order. Only
    // a statement that has run learns (many are made for one run).
    const std::size_t guess = follows_.empty() ? nextParam_ : follows_[nextParam_];
    if (isNamed(guess, name)) {
        values_[guess] = std::move(value);
        nextParam_ = guess + 1;
        return *this;
    }
    const auto& key = detail::foldedName(name);
    const auto it = shape_->positions.find(key);
    if (it == shape_->positions.end())
        fail("в запросе нет параметра :" + key);
    if (native_) {
        spell(it->second, name);
        if (follows_.empty()) {
            follows_.resize(shape_->parsed.names.size() + 1);
            std::iota(follows_.begin(), follows_.end(), std::size_t{0});
        }
        follows_[nextParam_] = it->second;
    }
    values_[it->second] = std::move(value);
    nextParam_ = it->second + 1;
    return *this;
}

bool Statement::isNamed(std::size_t at, std::string_view name)
{
    const auto& names = shape_->parsed.names;
    if (at >= names.size())
        return false;
    if ((!spelled_.empty() && spelled_[at] == name) || names[at] == name)
        return true;
    if (!text::equalsIgnoringAsciiCase(names[at], name))
        return false;
    if (native_)
        spell(at, name);
    return true;
}

void Statement::spell(std::size_t at, std::string_view name)
{
    // The text's names are in lower case; a caller's other spelling is kept
    // so that it is compared as a whole the next time, not letter by letter.
    if (shape_->parsed.names[at] == name)
        return;
    if (spelled_.empty())
        spelled_.resize(shape_->parsed.names.size());
    spelled_[at] = name;
}

const std::vector<std::string>& Statement::paramNames() const
{
    return shape_->parsed.names;
}

void Statement::clearParams()
{
    for (auto& v : values_)
        v.emplace();
}

std::unique_ptr<detail::NativeCursor> Statement::run(std::int64_t* affected, bool cursor)
{
    dropCursor();
    const auto& parsed = shape_->parsed;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!values_[i])
            fail("параметр :" + parsed.names[i] + " не задан");

    try {
        auto& connection = transaction_.connection();
        params_.clear();
        if (connection.paramStyle() == ParamStyle::Question) {
            for (auto index : parsed.order)
                params_.push_back({&*values_[index], &parsed.names[index]});
        } else {
            for (std::size_t i = 0; i < values_.size(); ++i)
                params_.push_back({&*values_[i], &parsed.names[i]});
        }
        auto& tr = transaction_.native();
        if (!native_ || preparedEpoch_ != connection.epoch_) {
            native_.reset();
            native_ = connection.takePrepared(tr, *shape_);
            preparedEpoch_ = connection.epoch_;
        }
        std::int64_t count = 0;
        auto rows = native_->run(tr, params_, count, cursor);
        if (affected)
            *affected = count;
        return rows;
    } catch (const detail::WaitGivenUp& e) {
        e.rethrowReason();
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
    // every row is read here and now: as a stream, so that the engine's copy
    // of a long result and the rows made of it are not held at once
    auto cursor = run(nullptr, limit == 0);
    std::vector<Row> rows;
    if (!cursor)
        return rows;
    try {
        const auto columns = cursor->columns();
        std::vector<Value> values;
        while ((limit == 0 || rows.size() < limit) && cursor->fetch(values))
            rows.emplace_back(columns, std::move(values));
    } catch (const detail::WaitGivenUp& e) {
        e.rethrowReason();
    } catch (const std::exception& e) {
        failOn(e);
    }
    return rows;
}

std::int64_t Statement::execute()
{
    std::int64_t affected = 0;
    run(&affected, false);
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
    return row.at(0);
}

void Statement::open()
{
    auto cursor = run(nullptr, true);
    if (!cursor)
        fail("запрос не возвращает строк, курсор не открыт");
    cursor_ = std::move(cursor);
    row_ = Row();
    row_.columns_ = cursor_->columns();
    transaction_.cursors_.push_back(this);
}

bool Statement::next()
{
    if (!cursor_)
        fail("курсор не открыт (или закрыт концом транзакции)");
    bool more = false;
    try {
        // the row's storage is filled anew, not made anew
        more = cursor_->fetch(row_.values_);
    } catch (const detail::WaitGivenUp& e) {
        dropCursor();
        e.rethrowReason();
    } catch (const std::exception& e) {
        dropCursor();
        failOn(e);
    }
    if (!more) {
        dropCursor();
        row_ = Row();
        return false;
    }
    if (!row_.columns_)
        row_.columns_ = cursor_->columns();
    row_.nameValues();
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

void bindNumbered(Statement& statement, std::string_view name, const std::vector<std::int32_t>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.set(std::string(name) + std::to_string(i + 1), values[i]);
}

} // namespace quorin::db
