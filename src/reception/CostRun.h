#pragma once

#include "common/RunRequest.h"
#include "common/RunState.h"
#include "costing/CostDriver.h"
#include "reception/Reception.h"

#include <functional>

namespace quorin::db {
class Connection;
class Transaction;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::reception {

// What the cost stage of a population half works on.
struct CostStage {
    const common::RunRequest& request;
    common::RunState& run;
    db::Transaction& expertise; // the run's transaction; the out-of-territory loop commits it
    ui::Ui& ui;
    ActFile& act;
    // Where the sanctions of the case comparison go besides the expertise
    // database.
    db::Connection* acts = nullptr;
    bool actsDbOn = false;
    // Re-reads the hospital list of the run's month, standing on the run's
    // hospital (the window's list); none without a window.
    std::function<void()> reopenHospitalList;
    // The KSG grouping the cost loop prices with.
    costing::KsgSeams ksgSeams = costing::KsgSeams::standard();
};

// Whether the run prices the ward stays and compares the cases: only at the
// fund accepting and in every forming run.
bool pricesStays(const common::RunRequest& request);

// The cost stage of a population half after its checks: prices the half's
// ward stays where the role and mode call for it, writes the registry sums,
// compares the submitted sums with the computed ones case by case (each
// mismatch a check error with its sanction at once), lists the stays priced
// at zero and finishes the registries. A half without data only keeps its
// totals for the final act (local), or only reconciles (out-of-territory).
// An error of the local cost loop is shown and ends that loop; one of the
// out-of-territory loop passes to the caller. Database errors of the
// reconciliation pass to the caller.
void costRun(CostStage& stage, Half half, bool hasData);

// The cost stage over a reception's context.
CostStage costStageOf(ReceptionContext& ctx);

} // namespace quorin::reception
