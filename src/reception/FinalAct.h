#pragma once

#include "common/ActState.h"
#include "common/ExchangeState.h"
#include "common/RunRequest.h"
#include "reception/ActFile.h"

namespace quorin::db {
class Transaction;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::reception {

// What the final act works on.
struct FinalActStage {
    const common::RunRequest& request;
    const common::ActTotals& totals;      // what the cost stages reconciled
    common::ExchangeState& exchange;      // the registries of both halves; curRepn
    bool repeatCaseErrors = false;        // the checks refused a repeat registry
    db::Transaction& expertise;
    ui::Ui& ui;
    ActFile& act;
};

// The end of the act after both halves were priced and reconciled: the
// refusal banner when the checks refused the registry, the out-of-territory
// registries finished, the progress window closed and the main window
// restored, the totals of both halves; in the mode "Принять" also the verdict
// on the sums, the table by insurer, the fulfilment table and the economist's
// signature line. The act is closed on every way out; a database error passes
// to the caller.
void writeFinalAct(FinalActStage& stage);

} // namespace quorin::reception
