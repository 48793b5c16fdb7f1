#pragma once

#include <array>
#include <cstdint>

namespace quorin::db {
class Transaction;
}

namespace quorin::budget {

// qMZkd: KDOMS of the ward stays of up to eight registries (0 names none),
// each case counted only in its latest version (highest PR_NOV) among the
// registries of the same hospital, month, year, hospital type, payment kind
// and population half that are accepted (SEE1 = SEE2 = 1) or among the eight.
// A case without IDCASE is its only version.
std::int64_t latestVersionBedDays(db::Transaction& tr, const std::array<std::int32_t, 8>& repns);

// qMZkd_: KDOMS of the ward stays of a registry and its out-of-territory
// counterpart.
std::int64_t registryBedDays(db::Transaction& tr, std::int32_t repn, std::int32_t repnInog);

} // namespace quorin::budget
