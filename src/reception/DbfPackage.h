#pragma once

#include "reception/Reception.h"

#include <array>
#include <string_view>

namespace quorin::reception {

// The tables a hospital's DBF package may hold; stacion, mtl and operat are
// required, the others load nothing of their kind when missing.
inline constexpr std::array<std::string_view, 12> dbfPackageTables = {
    "stacion.dbf",     "mtl.dbf",          "operat.dbf",      "parents.dbf",
    "mtlusl.dbf",      "oncology.dbf",     "onco_diagnostic.dbf", "onco_decline.dbf",
    "onco_uslug.dbf",  "onco_medicals.dbf", "consilium.dbf",   "onco_direction.dbf",
};

// The conditions of stacion.dbf s that make a complete case of the run's
// hospital type (:tip_stac), each ending in " and", and the condition of a
// case ended in the period (:ps, :pp): discharged in it, or dead (outcome 6)
// in it.
inline constexpr const char* completeCaseOfType = "  (s.tip_stac=:tip_stac) and\n"
                                                  "  (s.family is not null) and\n"
                                                  "  (s.name is not null) and\n"
                                                  "  (s.pol is not null) and\n"
                                                  "  (s.obl is not null) and\n"
                                                  "  (s.nomib is not null) and\n"
                                                  "  (s.socium is not null) and\n"
                                                  "  (s.in_stac is not null) and\n"
                                                  "  (s.out_stac is not null) and\n"
                                                  "  (s.dz is not null) and\n"
                                                  "  (s.pol_obl is not null) and\n";
inline constexpr const char* dischargedInPeriod =
    "(((s.out_stac>=:ps) and (s.out_stac<=:pp) and (s.res_lecen<>6)) or\n"
    "  ((s.dz>=:ps) and (s.dz<=:pp) and (s.res_lecen=6)))";

// The rows of stacion.dbf (IDS) against its distinct ids (DISTINCT_IDS, a
// blank id counted as one).
inline constexpr const char* idCountsOfStacion =
    "Select CAST(count(*) AS INTEGER) ids,\n"
    "  (select CAST(count(*) AS INTEGER) from (select distinct id from stacion.dbf)) distinct_ids\n"
    "from stacion.dbf";

// The registry folder's package as local SQL, loaded at the first call of a
// run and kept for its later stages, its tables indexed by the keys a case's
// rows are found by (ID, ID_ONCO, ID_ONC_USL). A damaged table is a DbfError.
dbf::LocalSql& dbfPackage(ReceptionContext& ctx);

} // namespace quorin::reception
