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

// The names the lists of a stay's values are bound under, numbered from 1:
// its criteria, its complications (DIAGS status 22), and its complications
// and accompanying diagnoses together (statuses 22 and 23).
inline constexpr const char* kCriterionParam = "criterion";
inline constexpr const char* kComplicationParam = "complication";
inline constexpr const char* kSecondaryParam = "secondary";

// The KSG rules that fit a ward stay, with each KSG's cost in costColumn (a
// column of SPR_KSG_COST, see CostDriver::ksgCostColumn), and the stay's
// criteria, complications and secondary diagnoses bound as the lists above
// of these lengths. Other parameters: MKB, USLUG, fractions, LOS, POL, vozr
// (age group), TS, OPLAT, lpu, DBEG, DEND. The stay itself is no parameter,
// so that stays alike in all of these have the same answer.
std::string ksgCandidateQuery(KsgVersion version, std::string_view costColumn, std::size_t criteria,
                              std::size_t complications, std::size_t secondaries);

// The distinct coefficients (KF) of COP_KF that the service query joins to a
// stay, for a stay whose secondary diagnoses (DIAGS of statuses 22 and 23, as
// the table holds them) are bound as kCopDiagnosisParam 1 to `diagnoses`, at
// least one (none fit a stay without such diagnoses). Other parameters: vozr
// (age in years), dbeg, dend.
inline constexpr const char* kCopDiagnosisParam = "diag";
std::string ksgCopKfQuery(std::size_t diagnoses);

// The name of the parameter of criterion i (from 1).
std::string ksgCriterionParam(std::size_t i);

} // namespace quorin::costing
