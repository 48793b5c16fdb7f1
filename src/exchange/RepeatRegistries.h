#pragma once

#include "common/ExchangeState.h"
#include "exchange/XmlImport.h"

#include <cstdint>

namespace quorin::db {
class Transaction;
}

// The repeat registries the fund's installation makes itself when a repeat
// set from a hospital holds no registry of a population half.
namespace quorin::exchange {

// Only at the fund's installation (false elsewhere, nothing written): for
// every hospital type of the first sender's registries of the half, payment
// kind and month that were accepted, had cases refused at the MEK and have
// no accepted repeat registry yet, a new REPORTS row marked as a repeat
// (PR_NOV 2) with its XML_FILES rows, committed with retaining one by one.
// An error is shown in a box and gives false; the registry it struck is
// removed, those committed before it stay.
bool createRepeatReports(XmlImport& import, PopulationHalf half);

// The XML_FILES rows (REPN and SMO_MCOD only) of a repeat registry, one per
// file set of each recipient of the first sender: S45001 and S45002 only for
// a local registry whose cases of that insurer had MEK refusals, the fund
// ("T...") only for an out-of-territory one, any other recipient always.
// SMO_MCOD is the recipient's code without its letter; a code that is then
// no number is an error.
void addRepeatXmlFiles(db::Transaction& expertise, const common::ExchangeState& exchange, std::int32_t repn,
                       PopulationHalf half, bool hasOrlinMek, bool hasNorvelMek);

} // namespace quorin::exchange
