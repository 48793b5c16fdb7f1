#pragma once

#include "common/Choices.h"
#include "platform/db/PackedRows.h"

#include <array>
#include <cstdint>
#include <string>

namespace quorin::db {
class Transaction;
}

namespace quorin::costing {

class CostDriver;

// The rows of the cost cursor for the stays of a payment kind, read through
// the cursor to its end before the loop writes anything, and kept packed: a
// stay has some fifty columns. They come ordered by discharge date, case and
// stay number (and a stay's ID), so that the stays of a case follow one
// another.
db::PackedRows openCostCursor(db::Transaction& transaction, const std::array<std::int32_t, 4>& repns,
                              common::PaymentKind payKind);

// What the cost loop does with an error: report it in a message box and end
// the loop (the local half), or let it pass to the caller (the
// out-of-territory half, where it ends the run).
enum class CostLoopErrors { Report, Pass };

// Prices the rows of the cost cursor in their order, one calcMtlCost per row
// with the stay values reset and its treatment days counted, and one more
// call after the last row while a case is pending, so that every case is
// written once. Advances the progress gauge after each call.
void costLoop(CostDriver& driver, const db::PackedRows& cursor, CostLoopErrors errors);

} // namespace quorin::costing
