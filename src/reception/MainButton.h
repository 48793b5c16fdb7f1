#pragma once

#include "exchange/ExchangeSetUp.h"
#include "reception/Reception.h"

#include <functional>
#include <string>

namespace quorin::reception {

// What the main button needs besides the run's context.
struct MainButtonHooks {
    // The exchange set-up: sets xmlExchange and exchangeConfirmed, workDir
    // and the registry lists of the run; may change the payment kind.
    std::function<void(ReceptionContext&, exchange::ExchangeSetUp)> prepareExchange;
    // The runs it dispatches to; the budget run comes from the module above
    // the reception, set by whoever owns the button.
    std::function<void(ReceptionContext&)> receiveReport;
    std::function<void(ReceptionContext&)> receiveBudgetReport;
    // Re-opens the hospital list of the chosen month (the window's job).
    std::function<void()> reopenHospitalList;
    // The decimal separator of the C library's numeric locale.
    std::function<std::string()> decimalSeparator;

    static MainButtonHooks standard();
};

// The main button's preparations, which the combined report makes too.
// What the previous run left behind: the batch and repeat flags, the check
// errors, the stays without a price, the XML exchange flag.
void clearPreviousRun(common::RunState& run);
// Totals, the hospital (refused when none is chosen) and the reporting period.
void setRunPeriod(ReceptionContext& ctx);
// The operation-cost analysis file of round-the-clock care when it is asked
// for (emptied when it exists), else the analysis off.
void openOperationAnalysis(ReceptionContext& ctx);
// Connects the acts database where it is in use. A failure is said and
// refuses the run (false); the main button's failure also switches the acts
// database off until the program starts again, the batch's leaves it on.
enum class ActsFailure { SwitchOff, KeepOn };
bool connectActsDatabase(ReceptionContext& ctx, ActsFailure failure = ActsFailure::SwitchOff);
void disconnectActsDatabase(ReceptionContext& ctx);
// An exchange of XML registries needs the central segment: connected when
// its database is named and it is not connected yet.
void connectCentralSegment(ReceptionContext& ctx);

// The main button: resets what the previous run left, saves the choices,
// refuses a decimal separator other than ".", sets the hospital and the
// period, connects the acts database, sets up the exchange, copies a forming
// run's DBF package into the insurer folders, and starts the run of the
// payment kind; then it lets the acts database go and refreshes the hospital
// list where the role calls for it.
void bbQuorinClick(ReceptionContext& ctx, const MainButtonHooks& hooks = MainButtonHooks::standard());

} // namespace quorin::reception
