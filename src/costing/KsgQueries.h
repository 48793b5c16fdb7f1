#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorin::costing {

// The grouping of discharge months before 01.01.2021, and from then on.
enum class KsgVersion { v2019, v2021 };

// The services of a ward stay with their tariffs, KSG rule counts, kinds,
// coefficients of combined and paired operations and the factor of
// accompanying diseases. Parameters: id_ill, nom_mtl, mtl_id, ts, dbeg, dend,
// vozr (age in years).
const std::string& ksgServiceQuery(KsgVersion version);

// The KSG rules that fit a ward stay, with each KSG's cost in costColumn (a
// column of SPR_KSG_COST, see CostDriver::ksgCostColumn) and the stay's
// criteria as the parameters criterion1 to criterionN. Other parameters: MKB,
// USLUG, fractions, LOS, POL, vozr (age group), TS, MTL_ID, OPLAT, lpu, DBEG,
// DEND.
std::string ksgCandidateQuery(KsgVersion version, std::string_view costColumn, std::size_t criteria);

// The name of the parameter of criterion i (from 1).
std::string ksgCriterionParam(std::size_t i);

} // namespace quorin::costing
