#pragma once

#include "checks/CheckCatalogue.h"
#include "common/RunRequest.h"
#include "common/RunState.h"
#include "reception/Reception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorin::db {
class Connection;
class Transaction;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::reception {

// A row of the package's registry workbook below its header, up to its total.
struct RegistryWorkbookLine {
    std::string nomib;  // second column, trimmed
    std::string family; // third column
    std::string sum;    // fourteenth column, trimmed
};

// What the technological control of a population half works on.
struct CheckStage {
    const common::RunRequest& request;
    common::RunState& run;
    db::Transaction& expertise; // the run's transaction
    ui::Ui& ui;
    ActFile& act;
    // Where the sanctions go besides the expertise database.
    db::Connection* acts = nullptr;
    bool actsDbOn = false;
    std::string programVersion;
    // The lines of the package's registry workbook (sreestr + hospital type +
    // ".xls" of the registry folder), read where the local half of a DBF
    // package is accepted; an error ends the run.
    std::function<std::vector<RegistryWorkbookLine>()> readRegistryWorkbook{};
    // The checks of other modules that the catalogues call.
    checks::RowRules rules = checks::RowRules::standard();
    // The central segment database: whether CSbase is set, its connection
    // (null when none was made), and why it could not be made.
    bool csBaseConfigured = false;
    db::Connection* csBase = nullptr;
    std::string csBaseFailure{};
};

// Checks the half's registries with the checking procedure, refuses the
// blocked cases (they are deleted), registers the findings with their MEK
// sanctions and writes the three sections of the act with the half's total.
// Each registry of the half gets its repeat mark before the checks, and its
// rejection mark after the first section once a repeat-case finding of the
// run (of this half or the one before) has raised repeatRejected.
// Checks only at the fund accepting and at a hospital forming; a hospital or
// an insurer accepting gets the sections' "not found" lines, the fund or an
// insurer forming nothing. The out-of-territory half's checks open with a
// line saying that its cases were not identified when the central segment is
// configured but not connected. Errors pass to the caller and end the run.
void checkHalf(CheckStage& stage, Half half);

// The stage over a reception's context.
CheckStage checkStageOf(ReceptionContext& ctx);

} // namespace quorin::reception
