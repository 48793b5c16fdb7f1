#pragma once

#include "common/Choices.h"

#include <cstdint>

namespace quorin::db {
class Transaction;
}
namespace quorin::ui {
class Ui;
}

// The marks a reception leaves on its registries in REPORTS, written in the
// run's transaction and committed with it.
namespace quorin::reception {

// The fund records whether a registry is new (PR_NOV 1) or a repeat registry
// with corrections (2, repeatIndex 1). Elsewhere nothing changes and the
// result is false. A database error is shown in a plain box and gives false;
// a number that matches no registry changes nothing and gives true.
bool setPrNov(db::Transaction& ibtr, ui::Ui& ui, common::Role role, int repeatIndex, std::int32_t repn);

// Marks a registry rejected (REJECTED 1) at every installation; errors as
// setPrNov.
bool setRejected(db::Transaction& ibtr, ui::Ui& ui, std::int32_t repn);

} // namespace quorin::reception
