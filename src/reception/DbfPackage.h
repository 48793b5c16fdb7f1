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

// The registry folder's package as local SQL, loaded at the first call of a
// run and kept for its later stages. A damaged table is a DbfError.
dbf::LocalSql& dbfPackage(ReceptionContext& ctx);

// Forgets the loaded copy, so that the next call reads the files again
// (after the run has changed them).
void reloadDbfPackage(ReceptionContext& ctx);

} // namespace quorin::reception
