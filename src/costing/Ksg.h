#pragma once

namespace quorin::db {
class Row;
}

namespace quorin::costing {

class CostDriver;

// The KSG grouping of the ward stay at the cursor (payment kinds OMS and
// rehabilitation), in its version for discharge months ending before
// 01.01.2021 and from then on: adds the stay's candidates to the case the
// grouping holds. The driver has already finished a completed case and
// started a new one.
void groupKsg2019(CostDriver& driver, const db::Row& row);
void groupKsg2021(CostDriver& driver, const db::Row& row);

// Completes the case the grouping holds: writes all its stays and the case
// totals, and clears ksgPending.
void finishCaseKsg(CostDriver& driver);

} // namespace quorin::costing
