#pragma once

#include "checks/CheckCatalogue.h"

#include <functional>

namespace quorin::os {
class IniFile;
}
namespace quorin::ui {
class Ui;
}

// The findings the check stage computes itself rather than reads from a flag
// of the checking procedure: from the procedure's row, the case detail
// (caseDetail), the run's lists and the look-ups of other modules.
namespace quorin::checks {

class Identification;

// What the rules reach beyond the checked row. Without `identification` the
// COVID-19 register and the insurance identification are not looked up;
// without `settings` (or with the acts database off) no case counts as
// refused last month for exceeded volumes.
struct RuleServices {
    ui::Ui* ui = nullptr;
    const os::IniFile* settings = nullptr; // where the acts database's connection is read
    bool actsDbOn = false;
    // The identity database's look-ups, made on first use and kept for the stage.
    std::function<Identification&()> identification;
};

// Puts the rules into their places among the rules of the catalogues. The
// rules share one prepared statement (the case's age in months), kept for as
// long as the rules are.
void addProgramRules(RowRules& rules, RuleServices services = {});

// The message of ERR_USL_AND_COVID, which the out-of-territory half gives from
// inside the policy rule.
extern const char* const kUslAndCovidMessage;

} // namespace quorin::checks
