#pragma once

#include "common/ExchangeState.h"
#include "common/RunRequest.h"
#include "exchange/XmlImport.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Ui.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
class Transaction;
}

// The output of a forming run: the registries of the run, read back from the
// expertise database, written as XML file pairs for each recipient and zipped
// into one package per recipient in the exchange work folder.
namespace quorin::exchange {

// What the output of one run works with.
struct RegistryOutput {
    const common::RunRequest& request;
    common::ExchangeState& exchange; // its sourceFormat is set from the registries read
    ui::Ui& ui;
    // The run's transaction: the registries are read in it, and the mark of
    // the registries sent out is written in it (committed with the run). A
    // run without a database has no registries to send.
    db::Transaction* expertise = nullptr;
    db::Connection* acts = nullptr; // the acts database, read when actsDbOn
    bool actsDbOn = false;
    std::string calcVersions;       // "program/database" of this calculation
    std::function<DateTime()> now = [] { return DateTime::now(); };
    // The cases a fund's or insurer's forming wrote with their MEK sum but
    // without their sanctions, the acts database being out of use (case ids
    // in the order written): the run says so once, for all its recipients.
    std::vector<std::int64_t> sanctionsWithoutActs;

    RegistryOutput(const common::RunRequest& q, common::ExchangeState& e, ui::Ui& u) : request(q), exchange(e), ui(u) {}
};

// The per-recipient folder of a package, below "<workDir>temp/".
inline constexpr std::string_view outOfTerritoryFolder = "Иногородние";

// Writes and zips the package of one recipient: `selection` names the
// insurer by holding its policy code ("2778", "2779", "2989"); it is never
// part of any SQL. `half` Inog is the out-of-territory group for the fund.
//
// The package is "<workDir>temp/<folder>/<case file name>.zip" (folder
// "2778", "2779" or "Иногородние"), named after the recipient's first file
// set; it holds the pair of the cases and the pair of the oncology cases that
// were written, with the sender's reference files of the work folder. The
// XML files go once it is complete; the registries read are then marked sent
// out. Returns the package's path, or nullopt when nothing was written: no
// exchange, no registry of the half, no recipient, no case, or a case the
// output cannot write (said through the ui port). A failure on the way
// (database, file, ZIP) throws and leaves no file of the recipient and no mark.
std::optional<std::filesystem::path> buildInsurerRegistry(RegistryOutput& output, std::string_view selection,
                                                          PopulationHalf half);

// The local package of one regional insurer ("2778" or "2779").
std::optional<std::filesystem::path> splitDbfByInsurer(RegistryOutput& output, std::string_view policyCode);

// The name of a recipient's package without ".zip": the case file's name, or
// "H" and the oncology case file's name without its first letter when the
// file set has no case file.
std::string packageName(const common::rFile& fileSet);

} // namespace quorin::exchange
