#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::db {
class Transaction;
}

namespace quorin::budget {

// What the plan tables of the budget act set against each other: the
// yearly plan of the hospital and hospital type, and what the registry
// presents.
struct PlanFigures {
    double stateOrderBedDays = 0; // KY + GY + RY over the plan's months
    double stateOrderMoney = 0;   // STFIN1 + ... + STFIN5, thousand roubles
    std::int64_t estimateBedDays = 0; // PIMEDHELP
    double estimateMoney = 0;     // PIMONEYOUT, thousand roubles
    std::int64_t presentedBedDays = 0;
    Money invoiceSum; // roubles
};

// The plan of the year of dPS (a missing PISTAC row reads as zeros) and the
// bed days of registry repnPlanLocal: before 01.05.2006 each case in its
// latest accepted version, from then on the registry's own.
PlanFigures readPlanFigures(db::Transaction& tr, std::int64_t lpuId, common::StacType stacType, DateTime dPS,
                            std::int32_t repnPlanLocal, Money invoiceSum);

// The fulfilment of the state order and the estimate for the month of dPS,
// 80 characters wide, and from 01.05.2006 on the same by insurer, 104 wide;
// when a figure the tables divide by is 0, the lines that say which, instead
// of the rows.
std::vector<std::string> planTables(DateTime dPS, const PlanFigures& figures);

} // namespace quorin::budget
