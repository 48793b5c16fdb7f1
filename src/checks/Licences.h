#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorin::db {
class Transaction;
}
namespace quorin::ui {
class Ui;
}

// The medical licences of a hospital (PASS_LPU), by profile and hospital type.
namespace quorin::checks {

// One row of LIC: a licence period of one profile; an empty end is no end.
struct LicencePeriod {
    std::optional<DateTime> DB;
    std::optional<DateTime> DE;
};

// LIC: the hospital's licence periods of a hospital type and profile, the
// earliest first.
std::vector<LicencePeriod> openLic(db::Transaction& expertise, std::int64_t lpuId, common::StacType stacType,
                                   int profile);

// Whether the day lies in one of the periods, both ends included; a period
// without an end never holds it.
bool isInLicencePeriod(const std::vector<LicencePeriod>& lic, DateTime date);

// The licence kinds (MZ) a run warns about besides kind 3, which both do.
enum class LicenceKind { Oms = 1, Budget = 2 };

// The hospital's licences of the kind and of kind 3 for the hospital type
// that are valid on the reception date and end at most 30 days after it:
// returns the act's lines about them, and shows them in a message box with a
// beep. Nothing when there are none. Database errors pass to the caller.
std::vector<std::string> warnExpiringLicences(db::Transaction& expertise, std::int64_t lpuId,
                                              common::StacType stacType, DateTime receptionDate, ui::Ui& ui,
                                              LicenceKind kind = LicenceKind::Oms);

} // namespace quorin::checks
