#pragma once

#include "common/Choices.h"
#include "platform/db/PackedRows.h"
#include "platform/db/Value.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::db {
class Transaction;
}

namespace quorin::costing {

// The cost cursor's registries that have their hospital, by key: the
// columns the costing reads of the registry and of its hospital.
using CursorRegistries = std::unordered_map<std::int64_t, std::vector<db::Value>>;
CursorRegistries cursorRegistries(db::Transaction& transaction, const std::array<std::int32_t, 4>& repns);

// The cost cursor's registries and payment kind, and the keys of its stays
// and cases.
struct CursorScope {
    const std::array<std::int32_t, 4>& repns;
    common::PaymentKind payKind;
    std::vector<std::pair<std::int64_t, std::int64_t>> stays; // keyRanges of MTL.ID
    std::vector<std::pair<std::int64_t, std::int64_t>> cases; // and of ID_ILL
    const CursorRegistries& registries;
};

// The rows the cost cursor read, each of a registry of the scope's, with its
// registry's columns first and its hospital's after the row's own (in place
// of its case's CASE_REPN), and the columns that each stay would have looked
// up in a subquery of its own after those: the nosology flag
// of its main diagnosis, the flags of its diagnoses, its oncology counts (0
// where its case has none), the OMS flag of its bed profile and its
// fractions. Each is read once for the cursor, the nosology flag once for
// each main diagnosis.
db::PackedRows withStayColumns(db::Transaction& transaction, const db::PackedRows& read, const CursorScope& scope);

} // namespace quorin::costing
