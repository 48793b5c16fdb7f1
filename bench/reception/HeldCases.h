#pragma once

// The cases a package holds for the reception to load, by their history
// numbers, read with nothing of the program's import.

#include "common/Choices.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::bench {

struct HeldCases {
    std::vector<std::string> histories; // one per case, in the package's order
    std::size_t inog = 0;               // out-of-territory rows of a DBF package
    std::size_t otherType = 0;          // rows of a DBF package of another hospital type
};

// The records (ZAP) of the case files (root ZL_LIST) among the XML files,
// each by the history number (NHISTORY) of its first stay.
HeldCases heldInXml(const std::vector<std::filesystem::path>& xmlFiles);

// The rows of the folder's stacion.dbf of the home region and hospital type
// by their NOMIB; the others counted by why the DBF route leaves them.
HeldCases heldInDbf(const std::filesystem::path& folder, common::StacType type);

} // namespace quorin::bench
