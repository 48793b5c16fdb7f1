#pragma once

#include "budget/CombinedRun.h"

#include <filesystem>
#include <string_view>

namespace quorin::budget {

// The register and its variant for the population without attachment.
enum class RegisterVariant { Sreestr, SreestrNeprik };
// The invoice and its variants.
enum class InvoiceVariant { Sfakt, SfaktOn, SfaktNeprik, SfaktFF, SfaktTF, SfaktTR };

std::string_view suffixOf(RegisterVariant variant);
std::string_view suffixOf(InvoiceVariant variant);

// Each merge adds the workbook of the same name in `subfolder` (the insurer
// workbook) to the registry folder's one (the base workbook), which it saves
// in place; the insurer workbook is never changed. A format fault stops the
// run with its message (CombinedStop); a cell that does not convert, or a
// workbook that cannot be opened or saved, is an error.

// Moves the base's totals and version line below the insurer's block of
// rows firstRow to two rows above its version line, and writes the sums of
// both workbooks' totals over the insurer's total rows.
void mergeRegisterWorkbook(CombinedRun& run, const std::filesystem::path& subfolder, RegisterVariant variant,
                           int firstRow);

// Adds the counts and sums of the data row (16) and the total row.
void mergeInvoiceWorkbook(CombinedRun& run, const std::filesystem::path& subfolder, InvoiceVariant variant);

// Adds columns B to H of every profile row down to the "ИТОГО" row.
void mergeProfileWorkbook(CombinedRun& run, const std::filesystem::path& subfolder);

} // namespace quorin::budget
