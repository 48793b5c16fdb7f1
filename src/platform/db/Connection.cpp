#include "platform/db/Connection.h"

#include "platform/db/Native.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace quorin::db {

detail::SqlShape::SqlShape() = default;
detail::SqlShape::~SqlShape() = default;

namespace {

// Texts a connection keeps prepared; past it the idle ones are let go.
constexpr std::size_t cacheLimit = 200;

} // namespace

Connection::~Connection()
{
    // The subclass has closed the connection; guards that outlive it must not
    // reach back into it.
    for (auto* tr : transactions_)
        tr->connection_ = nullptr;
}

void Connection::disconnect()
{
    closeAll();
}

void Connection::closeAll()
{
    for (auto* tr : transactions_)
        tr->abandon();
    ++epoch_;
    dropPrepared();
    closeNative();
}

void Connection::attach(Transaction* tr)
{
    transactions_.push_back(tr);
}

void Connection::detach(Transaction* tr)
{
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), tr), transactions_.end());
}

std::shared_ptr<detail::SqlShape> Connection::shapeOf(const std::string& sql)
{
    if (const auto it = cache_.find(sql); it != cache_.end())
        return it->second;
    if (cache_.size() >= cacheLimit) {
        dropPrepared();
        for (auto& [text, shape] : cache_)
            shape->cached = false;
        cache_.clear();
    }
    auto shape = std::make_shared<detail::SqlShape>();
    shape->parsed = parseSqlParams(sql, paramStyle());
    for (std::size_t i = 0; i < shape->parsed.names.size(); ++i)
        shape->positions.emplace(shape->parsed.names[i], i);
    cache_.emplace(sql, shape);
    return shape;
}

std::unique_ptr<detail::NativeStatement> Connection::takePrepared(detail::NativeTransaction& tr,
                                                                  detail::SqlShape& shape)
{
    if (!shape.idle.empty()) {
        auto native = std::move(shape.idle.back());
        shape.idle.pop_back();
        return native;
    }
    auto native = prepareNative(tr, shape.parsed.text);
    if (!native->reusable())
        dropPrepared(); // DDL: what the idle statements refer to may change under them
    return native;
}

void Connection::givePrepared(detail::SqlShape& shape, std::unique_ptr<detail::NativeStatement> native)
{
    // a few of one text are kept, for statements of it that run side by side
    if (shape.cached && native->reusable() && shape.idle.size() < 4)
        shape.idle.push_back(std::move(native));
}

void Connection::dropPrepared()
{
    for (auto& [sql, shape] : cache_)
        shape->idle.clear();
}

void Connection::transactionEnded()
{
    if (preparedOutliveTransactions())
        return;
    ++epoch_;
    dropPrepared();
}

} // namespace quorin::db
