#pragma once

#include "common/KsgCase.h"
#include "platform/db/Row.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::db {
class PackedRows;
class Statement;
class Transaction;
}

namespace quorin::costing {

// Keys from the lowest to the highest of a range, both included.
using KeyRange = std::pair<std::int64_t, std::int64_t>;

// The ranges that hold the keys: one from the lowest to the highest where
// the keys lie close together, as a registry's keys drawn in one load do,
// and a new range after each gap wider than a few dozen keys, so that a
// read over the ranges takes few rows of other registries whatever keys
// the loop holds.
std::vector<KeyRange> keyRanges(std::vector<std::int64_t> keys);

// Every diagnosis of the stays whose keys lie in the ranges, of every
// status, through the stays' index of DIAGS: MTL_ID, DIAG and STATUS.
std::vector<db::Row> diagnosesIn(db::Transaction& transaction, const std::vector<KeyRange>& stays);

// What the KSG grouping and the writing of a cost loop ask of its stays and
// their cases, read once for the loop instead of by a statement per stay or
// per case (each some 40K instructions of the engine, whatever it reads).
// Each read goes through the ranges of the loop's stay keys (MTL.ID) or case
// keys (ID_ILL), by the index of that key (keyRanges); a key
// outside what was read is read alone at its first question, so that a stay
// priced outside a loop is answered the same way. Nothing the loop writes
// changes what is kept: it writes neither DIAGS nor OPERAT.USLUG, adds and
// removes no stay, and writes a stay only after its grouping, while the
// columns kept of a stay are asked for that stay alone before it.
class StayFacts {
public:
    explicit StayFacts(db::Transaction& transaction) : transaction_(transaction) {}

    // Reads what the stays and cases of the cursor will be asked.
    void read(const db::PackedRows& cursor);

    // A complication or accompanying diagnosis of a stay (DIAGS of status 22
    // or 23), as the table holds it.
    struct Diagnosis {
        std::optional<std::string> diag;
        std::optional<std::int64_t> status;
    };
    const std::vector<Diagnosis>& diagnoses(std::int32_t mtlId);
    // The stays of a case under one stay number (none for an empty number),
    // each a row of MID, STAN_OBSL, STAN_LECEN, PR_OMS and PROFIL_BED.
    const std::vector<db::Row>& staysOfNumber(std::int32_t idIll, std::optional<std::int64_t> nomMtl);
    // The case's services with the stays they belong to.
    const std::vector<common::KsgCaseService>& caseServices(std::int32_t idIll);
    // Whether the stay can have MTL_KSLP rows: it had some before the loop,
    // or the loop wrote some (wroteCoefficients).
    bool mayHaveCoefficients(std::int32_t mtlId);
    void wroteCoefficients(std::int32_t mtlId) { coefficients_.insert(mtlId); }

private:
    using Range = KeyRange;
    db::Statement& statement(const char* sql);
    static bool covered(const std::vector<Range>& ranges, std::int64_t key);
    void readStays(Range stays);
    void readCases(Range cases);

    db::Transaction& transaction_;
    std::unordered_map<const char*, std::unique_ptr<db::Statement>> statements_;
    std::vector<Range> staysRead_; // MTL.ID
    std::vector<Range> casesRead_; // ID_ILL
    std::unordered_map<std::int32_t, std::vector<Diagnosis>> diagnoses_;
    std::set<std::int32_t> coefficients_;
    std::unordered_map<std::int32_t, std::vector<common::KsgCaseService>> services_;
    std::unordered_map<std::int32_t, std::unordered_map<std::int64_t, std::vector<db::Row>>> stays_;
};

} // namespace quorin::costing
