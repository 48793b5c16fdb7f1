#pragma once

#include <cstdint>

namespace quorin::db {
class Transaction;
}

namespace quorin::common {

// Deletes a registry and everything hanging off it: its REPORTS row, its
// cases with their ward stays, diagnoses, operations, representatives,
// services, medicines, councils, referrals, oncology data, the cost run's
// calculations and coefficients of its stays, and exchange-file numbers. The
// caller commits. Returns how many rows went.
std::int64_t deleteRegistryRows(db::Transaction& expertise, std::int32_t repn);

} // namespace quorin::common
