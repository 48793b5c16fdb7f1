#pragma once

#include "platform/office/Office.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::office {

// The texts of the first sheet of a workbook for a read-only preview, row by
// row from A1 to the last used cell (at most 65536 rows and 256 columns, the
// size of an .xls sheet); empty for an empty sheet. The workbook is opened
// read-only with macros off and closed again.
std::vector<std::vector<std::string>> workbookPreview(Office& office, const std::filesystem::path& path);

} // namespace quorin::office
