#pragma once

#include "reception/Reception.h"

#include <filesystem>

namespace quorin::reception {

// startOffice of the program: one hidden office for the run, kept in the
// context; "Не найден Excel!" when it cannot be started.
void startRunOffice(ReceptionContext& ctx);
void startRunOfficeWith(ReceptionContext& ctx, const office::OfficeOptions& options);

// closeWorkbooks of the program: closes what the run still has open; the
// office stays.
void closeRunWorkbooks(ReceptionContext& ctx);

// Closes the run's workbooks and quits the office the run started itself;
// the way out of every run.
void endRunOffice(ReceptionContext& ctx) noexcept;

// Opens a workbook of the registry folder read-only in the run's office and
// keeps it among the run's open workbooks until closeWorkbook().
office::Workbook& openRunWorkbook(ReceptionContext& ctx, const std::filesystem::path& path);
void closeWorkbook(ReceptionContext& ctx, office::Workbook& workbook);

} // namespace quorin::reception
