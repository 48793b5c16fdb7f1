#pragma once

#include <string>

namespace quorin::common {

// What the cost run carries through a run.
struct CostingState {
    // The operation-cost analysis file of round-the-clock care.
    bool analizOperatOn = false;
    std::string analizOperatPath;
};

} // namespace quorin::common
