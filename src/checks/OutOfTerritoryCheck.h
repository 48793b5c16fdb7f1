#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <filesystem>
#include <functional>
#include <string>

namespace quorin::ui {
class Ui;
}

// The check of a DBF package's out-of-territory cases before the hospital
// sends it: the ward stays' values, the patient's and the representative's
// data and the identity document. It writes a protocol into the package's
// folder, packs it with the archiver when it found errors, and shows it. It
// changes no database and does not depend on the reception run.
namespace quorin::checks {

struct OutOfTerritoryRequest {
    std::filesystem::path folder; // the registry folder with stacion.dbf, mtl.dbf and parents.dbf
    int month = 1;                // the chosen month (1-12) and year: the period checked
    int year = 0;
    common::StacType stacType = common::StacType::RoundTheClock;
    common::Mode mode = common::Mode::Accept; // gives the progress window's caption
    std::string hospitalName;                 // NAME of the chosen hospital
    std::string hospitalLevel;                // its UROV
    std::string rarCommand;                   // the setting RarCommand (empty: rar on PATH)
    std::function<DateTime()> now = [] { return DateTime::now(); }; // the check's start
};

struct OutOfTerritoryOutcome {
    std::filesystem::path protocol;
    bool findings = false; // a case had a finding
    bool archived = false; // the protocol was packed into the archive beside it
};

// Runs the check, talking to the user through the ui port: the progress
// window, then either the box saying that nothing was found or, with findings
// or missing package files, the act viewer with the protocol. Errors of
// reading the package and of writing the protocol pass to the caller.
OutOfTerritoryOutcome checkOutOfTerritory(const OutOfTerritoryRequest& request, ui::Ui& ui);

// "Инг_" with the start's day, month, four-digit year, hour, minute and
// second, two digits each, and ".txt".
std::string ingProtocolName(DateTime start);

} // namespace quorin::checks
