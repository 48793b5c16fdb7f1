#pragma once

// The reading side of the registry output: the cases of a recipient with
// what hangs off them, the recipient's totals, and the sanctions of a case.

#include "exchange/RegistryRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace quorin::db {
class Connection;
class Statement;
class Transaction;
}

namespace quorin::exchange::detail {

// Which cases a recipient gets: those of the registries with its policy
// code, or, for the out-of-territory group, those of the out-of-territory
// registries.
struct CaseSelection {
    std::vector<std::int32_t> repns;
    std::string smo; // the policy code; "-1" selects nothing
    int inogor = 0;  // 1: the out-of-territory group; -1 selects nothing
};

// A case as the output writes it, with its registry.
struct OutputCase {
    RegistryCase record;
    bool onco = false;          // IS_ONCO_SLUCH: goes into the oncology pair
    std::int32_t repn = 0;
    std::optional<DateTime> registryEnd; // REPORTS.DATE_END
};

// The cases of a recipient in the order of the files (other cases before
// the oncology cases, then by case id), each with its ward stays (in NOM_MTL
// order), services and operations, and everything the format writes of them
// except ID_PAC and the sanctions. A case whose ID_PR names a case of a
// registry of the same half, payment kind and hospital type is left out.
struct RecipientCases {
    std::vector<OutputCase> cases;
    bool dbfSourced = false;     // the first case's registry came from a DBF package
    std::string lpuMcod;         // LPU.MCOD of the first case
    std::optional<DateTime> firstRegistryEnd;
};
RecipientCases readRecipientCases(db::Transaction& expertise, const CaseSelection& selection);

// The insurer directory.
std::vector<Insurer> readInsurers(db::Transaction& expertise);

// The totals of a recipient over its registries, each case once; cases whose
// ID_PR names another case are not counted.
struct RecipientTotals {
    Money ocn;                            // SUMMAV
    std::array<std::int64_t, 4> bedDays{}; // KOL_KD of hospital types 1 to 4
    Money mekOnco;                        // SANK_MEK of the oncology pair
    Money mekNotOnco;                     // of the main pair
};
// The totals query of `repnCount` registries.
std::string recipientTotalsSql(std::size_t repnCount);
RecipientTotals readTotals(db::Transaction& expertise, const std::string& sql, const CaseSelection& selection);

// The sanctions of the acts database for the cases of a recipient: one
// query, prepared once, run per case.
class ActsSanctions {
public:
    explicit ActsSanctions(db::Connection& acts);
    ~ActsSanctions();
    std::vector<Sanction> of(std::int64_t idIll, const std::optional<DateTime>& registryEnd, std::int32_t repn);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quorin::exchange::detail
