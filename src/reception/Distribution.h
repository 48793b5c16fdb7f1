#pragma once

#include "common/ActState.h"
#include "common/ExchangeState.h"
#include "common/RunRequest.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorin::common {
class RunRecord;
}
namespace quorin::db {
class Transaction;
}
namespace quorin::exchange {
struct RegistryOutput;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::reception {

class ActFile;

// The lasting name of a forming run's work folder: the payment kind's folder
// word, "_", the month's name and the year text ("ОМС_март2021").
std::string periodFolderName(std::string_view payKindFolder, int month, std::string_view yearText);

// Moves `folder` to `target`, or to `target` + "_1", "_2"... while a name is
// taken; nothing that exists is ever replaced. The folder's new path, or
// nullopt when it could not be moved and keeps its name (the system's reason
// in `error`).
std::optional<std::filesystem::path> moveToFreeName(const std::filesystem::path& folder,
                                                    const std::filesystem::path& target, std::error_code& error);

// The packages of a forming run for its recipients: the local registries of
// each regional insurer, then, when the run has out-of-territory registries,
// those of the fund; with the progress window saying which is being built.
void distributeRegistries(exchange::RegistryOutput& output);

// The cases the distribution wrote without their sanctions, the acts
// database being out of use, said once for the run: a line of the act
// naming their ids, and one box with their number and the reason. Nothing
// when there are none.
void tellSanctionsWithoutActs(const exchange::RegistryOutput& output, ActFile& act);

// The end of a forming run's distribution, once the packages are built. When
// the exchange has a source, the work folder "temp" loses the copies of the
// sender's reference files and takes the period's name, with the act that lies
// in it (the run's registries that store the act follow it in `ibtr`), and the
// distribution folder "Отчет по стационару" is emptied and removed. Then the
// progress window closes, the main window comes back, and "onechcost.dat"
// leaves the registry folder. Failures of the deletions are ignored; when the
// work folder cannot be renamed it keeps its name, and a box says so when the
// act lies in it (the act stays where the registries say it is).
void finishDistribution(const common::RunRequest& request, const common::ExchangeState& exchange,
                        common::ActState& act, db::Transaction* ibtr, const common::RunRecord* record, ui::Ui& ui);

} // namespace quorin::reception
