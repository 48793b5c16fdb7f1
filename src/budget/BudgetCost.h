#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::db {
class Transaction;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::budget {

struct BudgetStage;
struct BudgetTotals;

// The column of MES that holds a hospital's budget tariff: "COST", the level
// word of LPU.UROV ("Г" TOWN, "Р" RAYON, "К" OBL), the letter of LPU.GS
// (empty or "g" G, "s" S, "h" H) and "B"; blanks around them do not count.
// Any other value has no column.
std::optional<std::string> budgetTariffColumn(std::string_view urov, std::string_view gs);

// What the cost run of one budget registry works on.
struct BudgetCostInputs {
    std::int32_t repn = 0;     // curRepn
    std::int64_t lpuId = 0;    // curLpuId
    common::StacType stacType = common::StacType::RoundTheClock;
    DateTime dPS;              // the reporting period
    DateTime dPP;
    // The hospital's LPU.UROV and LPU.GS, which pick the tariff column of day
    // care, and how the error names the hospital when they pick none.
    std::string urov;
    std::string gs;
    std::string hospital;
};

// Gives every ordinary budget stay of the registry (VIDMTL 0) whose MES row
// is valid for the period its bed days, the day-care stays their cost from
// the budget tariff and the MES norm over their licensed working days, and
// writes the stays and their cases' totals; at hospital 25 the service stays
// (VIDMTL 1) are then priced from their services. Adds the costs to
// budgetComputedTotal and the intensive-care days to budgetIntensiveDays.
// A day-care registry with stays to cost at a hospital without a tariff
// column is an error that names the hospital and both values, before
// anything is written. Commits nothing; database
// errors pass to the caller.
void budgetCostRun(db::Transaction& expertise, ui::Ui& ui, const BudgetCostInputs& inputs, BudgetTotals& totals);

// The budget run's cost run over the run's registry and hospital.
void budgetCostStage(BudgetStage& stage);

} // namespace quorin::budget
