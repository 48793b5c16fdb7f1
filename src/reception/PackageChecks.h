#pragma once

#include "reception/Reception.h"

#include <string>
#include <vector>

namespace quorin::reception {

// The licence query: sets licenceDuplicates when the hospital has two or more
// licence rows of kinds 1 and 3 for one profile and age group of the
// hospital type; otherwise the licences about to end are warned about (in
// the act and a message box).
void checkLicences(ReceptionContext& ctx);

// The checks of a DBF package before anything is loaded: the expected files
// of the period, the accept mode's registry workbook, the structure of
// mtl.dbf and stacion.dbf, the payment kind of every local case (each a stop
// of the run), then duplicate ids and history numbers and the package's
// duplicate and overlapping stays (act sections only). Nothing to do for an
// XML exchange.
StageResult packageChecks(ReceptionContext& ctx);

// The workbook totals (sfakt, sreestr for attached day care, the
// supplementary invoices) into actTotals, after the local half's selection
// and before its registry row: always in the mode "Принять", in the mode
// "Сформировать" when the package holds its invoice (holdsInvoiceWorkbook).
// A missing workbook, a registry workbook without its total row or an invoice
// without "ВСЕГО" stops the run. A workbook that cannot be
// opened or a cell that is no number is an error naming them; the act is
// closed first. A forming run starts the office here.
StageResult readWorkbookTotals(ReceptionContext& ctx);

// Whether the registry folder holds the invoice workbook sfakt + the hospital
// type + ".xls".
bool holdsInvoiceWorkbook(const ReceptionContext& ctx);

// The act's line "Отсутствует файл ..." for each of the hospital type's
// workbooks sfakt, sreestr and profils (".xls") the registry folder lacks;
// true when sfakt or sreestr is among them (profils is only noted).
bool writeMissingWorkbooks(ReceptionContext& ctx);

// The reason line of the accept mode's stops for missing files.
inline constexpr const char* acceptMissingFilesLine =
    "Дальнейший прием отчета не возможен, в связи с тем, что не найдены все необходимые файлы.";

// One entry of the table of expected package files: required when the
// period's start lies within [validFrom, validTo].
struct rec1 {
    std::string fileName;
    std::string validFrom; // dd.mm.yyyy
    std::string validTo;
};
const std::vector<rec1>& expectedPackageFiles();

// The files of entries 1 to 5 that a period starting at dPS requires.
std::vector<std::string> requiredPackageFiles(DateTime dPS);

} // namespace quorin::reception
