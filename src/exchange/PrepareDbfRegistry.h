#pragma once

#include "common/ExchangeState.h"
#include "common/RunRequest.h"

#include <cstdint>

namespace quorin::db {
class Transaction;
}

namespace quorin::exchange {

// Gives a registry loaded from a DBF package (half 0, the local half) what
// the XML output needs: the hospital as source with one recipient per
// insurer of its cases, the file and invoice numbers, the ward stay of every
// operation and the database's conversion. Called by the reception after the
// load and its commit; the registry's cases are committed.
//
// This version of the program does not prepare DBF registries for XML yet:
// the call leaves the registry as the load made it.
void prepareDbfRegistry(db::Transaction& expertise, const common::RunRequest& request,
                        common::ExchangeState& exchange, std::int32_t repn, int half);

} // namespace quorin::exchange
