#include "costing/Ksg.h"

#include "costing/CostDriver.h"

namespace quorin::costing {

// This version of the program has no KSG grouping: a stay gets no candidate,
// and a completed case writes nothing, so its stays keep what was loaded.

void groupKsg2019(CostDriver&, const db::Row&) {}

void groupKsg2021(CostDriver&, const db::Row&) {}

void finishCaseKsg(CostDriver& driver)
{
    driver.state().ksgPending = false;
}

} // namespace quorin::costing
