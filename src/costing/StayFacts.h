#pragma once

#include "common/KsgCase.h"
#include "platform/db/Row.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::db {
class PackedRows;
class Transaction;
}

namespace quorin::costing {

// Every diagnosis of the stays whose keys lie between first and last, of
// every status, through the stays' index of DIAGS: MTL_ID, DIAG and STATUS.
std::vector<db::Row> diagnosesBetween(db::Transaction& transaction, std::int64_t first, std::int64_t last);

// What the KSG grouping and the writing of a cost loop ask of its stays and
// their cases, read once for the loop instead of by a statement per stay or
// per case (each some 40K instructions of the engine, whatever it reads).
// Each read goes through the keys of the loop's stays (MTL.ID) or cases
// (ID_ILL) from the lowest to the highest, by the index of that key; a key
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
    using Range = std::pair<std::int64_t, std::int64_t>;
    static bool covered(const std::vector<Range>& ranges, std::int64_t key);
    void readStays(Range stays);
    void readCases(Range cases);

    db::Transaction& transaction_;
    std::vector<Range> staysRead_; // MTL.ID
    std::vector<Range> casesRead_; // ID_ILL
    std::unordered_map<std::int32_t, std::vector<Diagnosis>> diagnoses_;
    std::set<std::int32_t> coefficients_;
    std::unordered_map<std::int32_t, std::vector<common::KsgCaseService>> services_;
    std::unordered_map<std::int32_t, std::unordered_map<std::int64_t, std::vector<db::Row>>> stays_;
};

} // namespace quorin::costing
