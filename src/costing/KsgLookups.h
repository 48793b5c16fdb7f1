#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::db {
class Row;
}

namespace quorin::costing {

class CostDriver;

// The factor of reserve antimicrobial therapy of a ward stay: one of the
// listed drugs given for 5 days or more gives 1.4 for a discharge before
// 2021 and 1.5 from then on; else 1.
double antimicrobialKoef(CostDriver& driver, std::int32_t mtlId, DateTime date);

// Whether the case gave the injections that the plan of its drug scheme asks
// for: the total count against a plain plan, or the counts per ward stay
// against a plan of counts per stay ("1/8**"). No injection under the scheme
// (or no plan) counts as finished. A plan or count that is no whole number is
// an error.
bool isSchemeFinished(CostDriver& driver, std::int32_t idIll, const std::string& scheme);

// Whether the stay of the cost cursor row is a polytrauma: besides the region
// of reanimation (8), two more body regions among its diagnoses, or the
// region 7.
bool isPolytrauma(CostDriver& driver, const db::Row& stay);

// The KSG of polytrauma at the stay's level of care and hospital type ts in
// the discharge month; zero, not surgical, when it has no cost row there.
struct PolytraumaKsg {
    Money baseCost; // rounded to kopecks
    int ovlong = 0;
    bool surgical = false;
};
PolytraumaKsg polytraumaKsg(CostDriver& driver, int ts);
constexpr const char* kPolytraumaKsg = "st29.007";

// The whole number of a plan, a count or a list of stages, trimmed; an empty
// text is 0, any other text that is no whole number an error.
std::int64_t wholeNumber(std::string_view text);

// The stages of the in-vitro fertilisation of a case as the database gives
// them ("12", "1234"), trimmed; empty when it had none.
std::string ecoStages(CostDriver& driver, std::int32_t idIll);

} // namespace quorin::costing
