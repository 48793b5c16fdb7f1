#pragma once

#include "common/ActState.h"
#include "common/RunRequest.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <functional>

namespace quorin::db {
class Transaction;
}

namespace quorin::budget {

// Copies the one file `source` names (no pattern is expanded) to the path
// `destination`, or into the folder `destination` under its own name. An
// older file there of the same name, whatever the case of its letters, is
// replaced once the new copy is whole. A file is never copied onto itself.
// True when the copy is in place.
bool shellCopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Told of each workbook that moved into the archive: from, to.
using WorkbookMoved = std::function<void(const std::filesystem::path&, const std::filesystem::path&)>;

// The end of a budget forming run: the subfolder "Бюджет" of the registry
// folder receives copies of the package's DBF files (which stay), and the
// hospital type's workbooks sreestr, sfakt and profils and the act move
// there. A file leaves its place only once its copy is in place, and nothing
// is copied when "Бюджет" is not a folder and cannot be made one: the result
// is then why, and every file stays where it was (empty when the archive was
// made). When the act moved, `act.actFilePath` names its copy and so does
// FILE_OSH of the registry `curRepn` (none when it is 0), written in `ibtr`;
// the caller commits it with the end of its run.
std::string archiveBudgetFiles(const common::RunRequest& request, common::ActState& act, std::int32_t curRepn,
                               db::Transaction& ibtr, const WorkbookMoved& workbookMoved = {});

// The box's and the act's words for an archive that could not be made.
std::string archiveFailureText(const common::RunRequest& request, const std::string& failure);

} // namespace quorin::budget
