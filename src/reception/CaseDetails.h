#pragma once

#include "platform/db/PackedRows.h"
#include "platform/db/Statement.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace quorin::db {
class Transaction;
class Value;
}

namespace quorin::reception {

// The case joined with one of its ward stays, and whether the case has a
// stay of kind 1, for the checks that read more than the checking procedure
// gives, read for the whole half in one statement before its first pass: a
// statement for each stay cost more than the checks of the stay. A stay's
// detail is the first row the statement for that stay alone gives; what the
// pass changes of either is its own deletes of a refused case, which it
// tells.
class CaseDetails {
public:
    explicit CaseDetails(db::Transaction& expertise);

    // Reads the stays of the cases of the registries, each stay's first row
    // held packed.
    void read(const std::vector<std::int32_t>& registries);
    // The detail of the stay as the statement for it alone gives it now:
    // none for a case deleted since, the row read with the half, or, for a
    // stay the half's read did not give, the statement's own first row.
    std::optional<db::Row> of(const db::Value& idIll, const db::Value& nomMtl);
    // Whether the case has a ward stay of kind 1 (VIDMTL) now.
    bool hasVidmtl1(std::int32_t idIll);
    // The case was deleted, with its stays.
    void deleted(std::int32_t idIll) { deleted_.insert(idIll); }

private:
    struct Key {
        std::int32_t idIll;
        std::int32_t nomMtl;
        std::uint32_t position; // in rows_
        bool vidmtl1 = false;   // the case's
    };

    // The first of the keys from the stay on.
    std::vector<Key>::const_iterator firstKey(std::int32_t idIll, std::int32_t nomMtl) const;

    db::Transaction& expertise_;
    db::Statement stay_;
    db::Statement vidmtl1_;
    db::PackedRows rows_;
    std::vector<Key> keys_; // by case and stay, one a stay
    std::optional<db::PackedRows::Walk> walk_;
    std::unordered_set<std::int32_t> deleted_;
};

} // namespace quorin::reception
