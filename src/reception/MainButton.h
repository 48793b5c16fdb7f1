#pragma once

#include "reception/Reception.h"

#include <functional>
#include <string>

namespace quorin::reception {

// What the main button needs besides the run's context.
struct MainButtonHooks {
    // The exchange set-up (mode 0 for the main button): sets xmlExchange and
    // exchangeConfirmed, workDir and the registry lists of the run.
    std::function<void(ReceptionContext&, int mode)> prepareExchange;
    // The runs it dispatches to.
    std::function<void(ReceptionContext&)> receiveReport;
    std::function<void(ReceptionContext&)> receiveBudgetReport;
    // Re-opens the hospital list of the chosen month (the window's job).
    std::function<void()> reopenHospitalList;
    // The system's decimal separator.
    std::function<std::string()> decimalSeparator;

    static MainButtonHooks standard();
};

// The main button: saves the choices, refuses a decimal separator other than
// ".", resets the run state, sets the period, connects the acts database,
// sets up the exchange, copies a forming run's DBF package into the insurer
// folders, and starts the run of the payment kind.
void bbQuorinClick(ReceptionContext& ctx, const MainButtonHooks& hooks = MainButtonHooks::standard());

// The exchange set-up's start, as far as this version has it: the work folder
// and its "temp" folder; no zipped registries are looked for.
void prepareExchangeStart(ReceptionContext& ctx);

} // namespace quorin::reception
