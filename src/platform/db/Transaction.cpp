#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/Statement.h"

namespace quorin::db {

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    connection_.attach(this);
}

Transaction::~Transaction()
{
    abandon();
    connection_.detach(this);
}

detail::NativeTransaction& Transaction::native()
{
    if (native_)
        return *native_;
    if (!connection_.connected())
        throw detail::EngineError("нет подключения к базе данных " + connection_.description());
    if (!connection_.parallelTransactions())
        for (const auto* other : connection_.transactions_)
            if (other != this && other->active())
                throw detail::EngineError("у подключения к " + connection_.description() +
                                          " уже есть открытая транзакция");
    native_ = connection_.beginNative();
    return *native_;
}

void Transaction::closeCursors()
{
    auto statements = std::move(cursors_);
    cursors_.clear();
    for (auto* st : statements)
        st->cursor_.reset();
}

void Transaction::end(bool commit)
{
    if (!native_)
        return;
    closeCursors();
    auto tr = std::move(native_);
    try {
        if (commit)
            tr->commit();
        else
            tr->rollback();
    } catch (const detail::EngineError& e) {
        if (commit) {
            // A transaction that cannot commit must not stay half open.
            try {
                tr->rollback();
            } catch (const detail::EngineError&) {
            }
        }
        throw DbError(commit ? "Подтверждение транзакции" : "Откат транзакции", "", e.what());
    }
}

void Transaction::commit()
{
    end(true);
}

void Transaction::rollback()
{
    end(false);
}

void Transaction::commitRetaining()
{
    if (!native_)
        return;
    try {
        native_->commitRetaining();
    } catch (const detail::EngineError& e) {
        throw DbError("Подтверждение транзакции", "", e.what());
    }
}

void Transaction::abandon()
{
    if (!native_)
        return;
    closeCursors();
    auto tr = std::move(native_);
    try {
        tr->rollback();
    } catch (const std::exception&) {
        // the connection is going away or already gone; nothing is left to undo
    }
}

} // namespace quorin::db
