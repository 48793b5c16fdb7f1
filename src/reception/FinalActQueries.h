#pragma once

#include "reception/FinalActText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorin::db {
class Transaction;
}

// The queries of the final act on the expertise database.
namespace quorin::reception {

// What the act sums of the ward stays of payment kind `oplat` of eight local
// and eight out-of-territory registries (0 names none), read in one pass.
struct FinalSums {
    // itog of each half: each case in its latest version among its half's
    // registries. A part of a stay's cost that is not there counts as 0; a
    // case's MEK cost counts once.
    HalfSums local;
    HalfSums inog;
    // itogBySMO: the first four registries of each half by the case's policy
    // code, in its order.
    std::vector<InsurerSums> insurers;
};
FinalSums finalSums(db::Transaction& tr, const std::array<std::int32_t, 8>& local,
                    const std::array<std::int32_t, 8>& inog, int oplat);

// print_s: PRINT_SUMMARY of four local and four out-of-territory registries
// (none beyond each list).
FulfilmentFigures fulfilmentFigures(db::Transaction& tr, const std::array<std::optional<std::int32_t>, 4>& local,
                                    const std::array<std::optional<std::int32_t>, 4>& inog);

} // namespace quorin::reception
