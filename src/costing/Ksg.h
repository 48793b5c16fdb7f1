#pragma once

#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::db {
class Row;
}

namespace quorin::costing {

class CostDriver;

// The KSG grouping of the ward stay at the cursor (payment kinds OMS and
// rehabilitation), in its version for discharge months ending before
// 01.01.2021 and from then on: adds the stay's candidates to the case the
// grouping holds, writes the tariffs of its services to OPERAT and every KSG
// it considers to MTL_CALC_HISTORY, and leaves the stay's days in KD. The
// driver has already finished a completed case and started a new one.
void groupKsg2019(CostDriver& driver, const db::Row& row);
void groupKsg2021(CostDriver& driver, const db::Row& row);

// Completes the case the grouping holds: writes all its stays and the case
// totals, and clears ksgPending.
void finishCaseKsg(CostDriver& driver);

// Whether a level of care lets a stay be grouped: not "ERR" and not empty
// (a standard code that could not be read leaves it empty).
bool hasCareLevel(std::string_view level);

// Whether a candidate of KSG group gr and subgroup sgr takes part in the
// choice of its group of stays, for a stay of kd days with this main
// diagnosis.
bool acceptKsgCandidate(int gr, int sgr, int kd, std::string_view mainDiag);

// Keeps a KSG considered for a stay in MTL_CALC_HISTORY, once per stay and
// KSG within the held case.
void saveCalcHistory(CostDriver& driver, std::int32_t mtlId, const std::string& ksgId, Money cost, Money baseCost,
                     const std::string& kfCom, const std::string& calcText);

} // namespace quorin::costing
