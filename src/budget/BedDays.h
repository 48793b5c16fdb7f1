#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <cstdint>

namespace quorin::costing {
class HolidayCalendar;
}
namespace quorin::db {
class Transaction;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::budget {

// The days of one budget stay at hospital lpuId: round-the-clock care
// (StacType::RoundTheClock) counts the days between the two dates, day care the days from
// the first to the last that are not days off, with 11.01.2009 a working day
// at hospitals 25 and 27. A stay that starts and ends at the same moment
// counts 1; one that starts after it ends, or at another time of a one-day
// round-the-clock stay, less than 1 as the count gives, never below 0.
int countBudgetStayDays(costing::HolidayCalendar& calendar, common::StacType stacType, DateTime start, DateTime finish,
                        std::int64_t lpuId);

// Fills in the bed days the ward stays of registry repn lack: each stay with
// an empty KD gets its own count as KD, KDFMTL, KDOMS and KDMES, then a
// commit-retaining; each case of the registry with an empty KDMTL then gets
// the sum of its stays' KD as KDF and KDMTL, which the caller's next commit
// makes durable. The progress window counts the stays.
void recalcBedDays(db::Transaction& ibtr, ui::Ui& ui, common::StacType stacType, std::int64_t lpuId,
                   std::int32_t repn);

} // namespace quorin::budget
