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

// itog: the sums of the ward stays of payment kind `oplat` of eight
// registries (0 names none), each case in its latest version among them. A
// part of a stay's cost that is not there counts as 0; a case's MEK cost
// counts once.
HalfSums halfSums(db::Transaction& tr, const std::array<std::int32_t, 8>& repns, int oplat);

// itogBySMO: the sums of the ward stays of payment kind `oplat` of four
// local and four out-of-territory registries (0 names none), by the case's
// policy code, in its order.
std::vector<InsurerSums> insurerSums(db::Transaction& tr, const std::array<std::int32_t, 4>& local,
                                     const std::array<std::int32_t, 4>& inog, int oplat);

// print_s: PRINT_SUMMARY of four local and four out-of-territory registries
// (none beyond each list).
FulfilmentFigures fulfilmentFigures(db::Transaction& tr, const std::array<std::optional<std::int32_t>, 4>& local,
                                    const std::array<std::optional<std::int32_t>, 4>& inog);

} // namespace quorin::reception
