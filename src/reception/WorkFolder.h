#pragma once

#include "common/ActState.h"
#include "common/ExchangeState.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace quorin::common {
class RunRecord;
}
namespace quorin::db {
class Transaction;
}

// The exchange work folder "temp" at the end of a run: what the import left
// there, and the act that leaves it.
namespace quorin::reception {

// The act of the run now lies at `to`: the run's paths that named `from`
// follow it, and so do the run's own registries that store it (FILE_OSH), in
// the run's transaction when there is one; other runs' registries are never
// touched. The paths are taken by value: `from` is often the act's own path,
// which this changes.
void recordActMove(common::ActState& act, db::Transaction* ibtr, const common::RunRecord* record, std::string from,
                   std::string to);

// The box of an act that could not leave the work folder for `target`: why,
// and where the act stays.
std::string actNotMovedText(const std::string& act, const std::filesystem::path& target, const std::error_code& error);

// Deletes the copies of the sender's doctors and departments lists and
// HOLDING.XML from the work folder. Failures are ignored.
void deleteReferenceCopies(const common::ExchangeState& exchange, const std::filesystem::path& temp);

// Removes what a run leaves in the work folder that nobody reads: its empty
// folders (the per-insurer folders of a DBF registry's preparation, which
// only a forming run fills), then the work folder itself when it is empty.
// A folder that holds anything stays; a link is never followed. Failures are
// ignored.
void removeEmptyWorkFolder(const std::filesystem::path& temp);

} // namespace quorin::reception
