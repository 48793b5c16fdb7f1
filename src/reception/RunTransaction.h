#pragma once

#include "platform/db/Transaction.h"
#include "reception/Reception.h"

#include <optional>

namespace quorin::reception {

// A run's own transaction on the expertise database, made when the run
// starts and handed to its stages through the context. Whatever the run has
// not committed when it ends early is rolled back as this goes, and the
// run's office and package copy go with it, whichever way the run ends.
class RunTransaction {
public:
    explicit RunTransaction(ReceptionContext& ctx);
    ~RunTransaction();
    RunTransaction(const RunTransaction&) = delete;
    RunTransaction& operator=(const RunTransaction&) = delete;

private:
    ReceptionContext& ctx_;
    std::optional<db::Transaction> transaction_;
};

} // namespace quorin::reception
