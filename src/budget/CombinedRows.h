#pragma once

#include "budget/CombinedRun.h"

#include <filesystem>
#include <string_view>

namespace quorin::budget {

// The rows of the subfolder's package that join the registry folder's one:
// the cases of stacion.dbf that belong to the part, then their ward stays in
// mtl.dbf (by case and stay number), operations, and parents and services
// where both folders hold those tables. Each value goes into the field of the
// same name; a field the target lacks is left out, one the source lacks
// stays blank. A table missing in the registry folder, or a value that does
// not fit, is an error.

// The cases of the insurer `code` insured in the home region. With guardMtl
// a failure among the ward stays stops the run with its own message.
void appendInsurerRows(CombinedRun& run, const std::filesystem::path& subfolder, std::string_view code,
                       bool guardMtl);

// The cases insured outside the home region.
void appendOutOfTerritoryRows(CombinedRun& run, const std::filesystem::path& subfolder);

} // namespace quorin::budget
