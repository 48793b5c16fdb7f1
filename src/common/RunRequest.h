#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorin::common {

// What a run is asked to do: the choices of the main window (or of the action
// that starts runs of its own), the hospital, the period and the folder. The
// main button completes it (the hospital's id, the period), and the exchange
// set-up may change the payment kind; whoever made it shows what it holds
// afterwards.
struct RunRequest {
    Mode mode = Mode::Accept;
    Role role = Role::Hospital;
    PaymentKind payKind = PaymentKind::Oms;
    StacType stacType = StacType::RoundTheClock;

    // The chosen hospital's row of the hospital list; none when the list is
    // closed or empty.
    std::optional<db::Row> hospital;
    std::int64_t curLpuId = 0; // its ID, set when a run starts

    // The reporting period: the chosen month and year, and the first and
    // last day that the main button sets.
    int month = 1;        // 1-12
    std::string yearText; // the year field's text
    DateTime dPS;
    DateTime dPP;

    std::string folder;     // the registry folder: a full path without a trailing separator
    DateTime receptionDate; // printed in the act and its name

    bool minimiseDuringRun = false; // the main window is minimised while the halves load
    bool operAnaliz = false;        // the operation-cost analysis is asked for
    bool cbMest = false;            // the batch forms the local half
    bool cbInog = false;            // the batch forms the out-of-territory half
    bool mainButtonOffered = false; // the main button is offered instead of the combined report
};

} // namespace quorin::common
