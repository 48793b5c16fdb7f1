#pragma once

// The cases a package holds for the reception to load, read with nothing of
// the program's import, and what the act says of those it did not load.

#include "common/Choices.h"
#include "common/RunRequest.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::bench {

// One case as the act may name it.
struct HeldCase {
    std::string history;            // NHISTORY of its first stay, or NOMIB
    std::string nZap;               // its record in the case file (XML)
    std::string idPac;              // its person (XML)
    std::vector<std::string> files; // the files it came in: package, case and personal-data file, or DBF tables
};

struct HeldCases {
    std::vector<HeldCase> cases; // in the package's order
    std::size_t inog = 0;        // out-of-territory rows of a DBF package
    std::size_t otherType = 0;   // rows of a DBF package of another hospital type
};

// The zipped registries of `folder` that the exchange set-up takes for the
// request's role, mode, payment kind, period and hospital, plain and repeat.
std::vector<std::filesystem::path> receivedPackages(const std::filesystem::path& folder,
                                                    const common::RunRequest& request);

// The records (ZAP) of the case files (root ZL_LIST) among the XML files of
// unpacked packages, each file in a folder named as its package.
HeldCases heldInXml(const std::vector<std::filesystem::path>& xmlFiles);

// The rows of the folder's stacion.dbf of the home region and hospital type
// by their NOMIB; the others counted by why the DBF route leaves them. The
// budget run loads the out-of-territory rows too (`outOfTerritoryToo`).
HeldCases heldInDbf(const std::filesystem::path& folder, common::StacType type, bool outOfTerritoryToo = false);

// The held cases no load wrote, each in `named` when a line of the act names
// it, else in `unnamed`; and how many loaded cases the package does not hold.
// A line names a case by its history number in its first column, by its
// record (its case file and "N_ZAP <n>"), by its person's ID_PAC, or by a
// file of its own when the line names no record and no person.
struct NotLoaded {
    std::vector<std::string> named;   // history numbers
    std::vector<std::string> unnamed; // history numbers
    std::size_t notHeld = 0;
};
NotLoaded compareWithLoaded(const HeldCases& held, const std::vector<std::string>& loaded,
                            const std::vector<std::string>& act);

} // namespace quorin::bench
