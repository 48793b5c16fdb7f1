#include "platform/db/Connection.h"

#include "platform/db/Native.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace quorin::db {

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

} // namespace quorin::db
