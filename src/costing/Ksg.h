#pragma once

#include "common/KsgCase.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::db {
class Row;
}

namespace quorin::costing {

class CostDriver;

// The calculation comment of a stay that no KSG fits (KSG_ID "0"), which is
// paid by its services alone.
inline constexpr const char* noKsgComment = "Нулевая стоимость КСГ в случае. ";

// The KSG grouping of the ward stay at the cursor (payment kinds OMS and
// rehabilitation), in its version for discharge months ending before
// 01.01.2021 and from then on: adds the stay's candidates to the case the
// grouping holds, writes the tariffs of its services to OPERAT and every KSG
// it considers to MTL_CALC_HISTORY, and leaves the stay's days in KD. The
// driver has already finished a completed case and started a new one.
void groupKsg2019(CostDriver& driver, const db::Row& row);
void groupKsg2021(CostDriver& driver, const db::Row& row);

// Completes the case the grouping holds: in each group of its stays one stay
// (with the stay of its paired candidate) is paid by its KSG and the others
// by their services alone; writes every stay of the case once, then the case
// totals, and clears ksgPending. Database errors pass to the caller and leave
// the stays written before them in the transaction.
void finishCaseKsg(CostDriver& driver);

// Writes a candidate to the MTL row of its stay, its KSG priced at its cost,
// and replaces the stay's MTL_KSLP rows by its coefficient list.
void writeMtlCost(CostDriver& driver, const common::rGRP& candidate);

// Inserts the entries of a coefficient list ("t=" id ",k=" value ";" each)
// into MTL_KSLP: an entry without an id with KOEF_ID 0, one without a value
// with KOEF_VALUE 0. An id or value that is no number is an error.
void saveMtlKslp(CostDriver& driver, std::int32_t mtlId, const std::string& kfCom);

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
