#pragma once

#include "common/ActState.h"
#include "common/CheckState.h"
#include "common/CostingState.h"
#include "common/ExchangeState.h"

namespace quorin::common {

// The state a reception or forming run carries from stage to stage, and from
// one run to the next where the actions that start runs say so; one part per
// concern. Owned by the main window (or whatever starts the runs) and passed
// down; the members keep the names the rest of the program knows them by.
struct RunState {
    ActState act;
    ExchangeState exchange;
    CheckState checks;
    CostingState costing;
};

} // namespace quorin::common
