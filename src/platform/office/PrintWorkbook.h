#pragma once

#include "platform/office/Office.h"

#include <filesystem>

namespace quorin::office {

// Puts a workbook before the user for printing: an office of its own opens it
// as an untitled copy with macros off and shows it in a visible Calc window,
// from whose print dialog (with its preview) the user prints; then that
// office ends. Errors (OfficeUnavailable when LibreOffice is missing) go to
// the caller after the office is gone.
void printExcelFile(const std::filesystem::path& path, const OfficeOptions& options = {});

} // namespace quorin::office
