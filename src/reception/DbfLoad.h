#pragma once

#include "reception/Reception.h"

namespace quorin::reception {

// The local half of a DBF package as one new registry: the corrections of
// the package files, the selection of the period's local cases of the
// payment kind, the accept mode's workbook totals, the REPORTS row and every
// case with what hangs off it (a commit after each), then the newborn codes;
// the act then lists the cases of the type, payment kind and population that
// the selection left out (CasesLeftOut.h).
// No selected case: one act line, that list and no registry (halfHasData
// false). A load that fails after its registry row removes everything written
// under the registry's number, commits that, shows the error and stops the
// run.
StageResult loadDbfLocalHalf(ReceptionContext& ctx);

// After the load's commit: the bed profile of every ward stay and the stay
// count of every case of the registry, then the registry's preparation for
// XML (exchange::prepareDbfRegistry), committed; at a hospital the act then
// names the cases the conversion left without a federal result or outcome
// (listCasesWithoutFederalCodes) and the stays without a doctor's code or a
// federal profile (listStaysWithoutDoctorOrProfile). A failure ends the run as a failing load
// does: nothing of the preparation is kept, the registry is removed (and that
// committed), the error is shown.
StageResult prepareDbfRegistry(ReceptionContext& ctx);

} // namespace quorin::reception
