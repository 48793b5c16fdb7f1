#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/Statement.h"
#include "platform/db/WaitSteps.h"

namespace quorin::db {

namespace {

constexpr const char* commitStep = "Подтверждение транзакции";

// Rolls back a transaction that is being ended anyway: where its connection
// is already gone (or its wait was given up) nothing is left to undo.
void rollbackQuietly(detail::NativeTransaction& tr)
{
    try {
        tr.rollback();
    } catch (...) {
    }
}

} // namespace

Transaction::Transaction(Connection& connection, TransactionOptions options)
    : connection_(&connection), options_(options)
{
    connection_->attach(this);
}

Transaction::~Transaction()
{
    abandon();
    if (connection_)
        connection_->detach(this);
}

Connection& Transaction::connection() const
{
    if (!connection_)
        throw DbError("", "", "подключение к базе данных закрыто раньше транзакции", DbErrorKind::ConnectionLost);
    return *connection_;
}

detail::NativeTransaction& Transaction::native()
{
    if (native_)
        return *native_;
    auto& connection = this->connection();
    if (!connection.connected())
        throw detail::EngineError("нет подключения к базе данных " + connection.description(),
                                  DbErrorKind::ConnectionLost);
    if (!connection.parallelTransactions())
        for (const auto* other : connection.transactions_)
            if (other != this && other->active())
                throw detail::EngineError("у подключения к " + connection.description() +
                                          " уже есть открытая транзакция");
    // A wait given up here goes on as it is: the statement that began the
    // transaction hands it over.
    native_ = connection.beginNative(options_);
    return *native_;
}

void Transaction::closeCursors()
{
    auto statements = std::move(cursors_);
    cursors_.clear();
    for (auto* st : statements)
        st->cursor_.reset();
    // Called at every end of the engine's transaction; some engines drop their
    // prepared statements there.
    if (connection_)
        connection_->transactionEnded();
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
        if (commit)
            rollbackQuietly(*tr); // a transaction that cannot commit must not stay half open
        throw DbError(commit ? commitStep : "Откат транзакции", "", e.what(), e.kind());
    } catch (const detail::WaitGivenUp& e) {
        rollbackQuietly(*tr); // a server that took the cancel still holds the transaction open
        e.rethrowReason();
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
        if (connection_)
            connection_->transactionEnded();
    } catch (const detail::EngineError& e) {
        // The guard ends here: a later statement must not run outside any
        // transaction (PostgreSQL has already ended it) nor keep the work that
        // failed to commit for a later commit.
        abandon();
        throw DbError(commitStep, "", e.what(), e.kind());
    } catch (const detail::WaitGivenUp& e) {
        abandon();
        e.rethrowReason();
    }
}

void Transaction::abandon()
{
    if (!native_)
        return;
    closeCursors();
    const auto tr = std::move(native_);
    rollbackQuietly(*tr);
}

} // namespace quorin::db
