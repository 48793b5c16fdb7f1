#pragma once

#include "platform/core/DateTime.h"
#include "platform/office/Office.h"

#include <cstdint>
#include <functional>

namespace quorin::common {
class TDM;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::budget {

struct JointActHooks {
    office::OfficeOptions officeOptions;
    // Told of the action's office once it has started.
    std::function<void(office::Office&)> officeStarted;
    // What becomes of the finished workbook; by default it is shown to the
    // user, unsaved, in a window of the user's own office.
    std::function<void(office::Workbook&)> finish;
};

// "Объединенный акт": the latest OMS acts of the hospital's four hospital
// types for the month of periodStartMonth(dPS), each act file once, in one
// sheet made from the template "act.xlt" of the data module's template
// folder. The action has an office of its own, which is gone when it returns,
// whichever way it ends.
// Its stops are message boxes; an act that cannot be read, a database or an
// office failure past the start go to the caller as exceptions.
void join_act_btClick(common::TDM& dm, std::int64_t lpuId, DateTime dPS, ui::Ui& ui,
                      const JointActHooks& hooks = {});

} // namespace quorin::budget
