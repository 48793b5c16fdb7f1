#pragma once

#include "budget/CombinedRun.h"
#include "common/RunState.h"
#include "reception/Reception.h"

#include <functional>

namespace quorin::budget {

// What the combined report calls besides its own steps.
struct CombinedReportHooks {
    // The reception of the assembled report.
    std::function<void(reception::ReceptionContext&)> receiveReport;

    static CombinedReportHooks standard();
};

// The combined report: assembles one hospital report in the registry folder
// from its insurer subfolders 2778, 2779, 2989 and Иногородние (DBF rows and
// workbooks), receives it as the main button receives a DBF package, and
// resets the run values the reception leaves behind. A stop has shown its
// message and leaves the folder as far as it was built; an error goes to
// the caller. The office of the merges is quit before the reception starts,
// whichever way the assembly ends.
void obQuorinClick(reception::ReceptionContext& ctx, const CombinedReportHooks& hooks = CombinedReportHooks::standard());

// Steps of the assembly, in the order the run takes them; each returns
// normally when it has nothing to do.
// The set-up's deletions and the first two insurers.
void assembleFirstInsurers(CombinedRun& run);
// The third insurer: copied as the report when the folder has none yet,
// else merged into it.
void mergeThirdInsurerFolder(CombinedRun& run);
// The out-of-territory part: its own workbooks copied, its rows appended.
void mergeOutOfTerritoryFolder(CombinedRun& run);

// Zeroes the registry numbers, the costs of the last stay and case, and the
// act's invoice, cost, bed-day and error sums that the reception leaves.
void resetRunValues(common::RunState& run);

} // namespace quorin::budget
