#pragma once

// The month of RegistryPackage.h as the hospital's case-entry program leaves
// it for round-the-clock care: the DBF tables of every case (local and
// out-of-territory), and the report's workbooks of the local cases.

#include "RegistryPackage.h"

#include <filesystem>

namespace quorin::bench {

// Writes stacion.dbf, mtl.dbf, mtlusl.dbf, parents.dbf and operat.dbf of a
// month of `cases` cases of round-the-clock care into `folder`, and the
// workbooks sfakt1.xls (the invoice's total), sreestr1.xls (the registry,
// case by case) and profils1.xls, through a hidden office of its own.
// The sender's reference files are not used: a DBF package has none.
PackageSize writeDbfPackage(const std::filesystem::path& folder, std::size_t cases, const PackageSender& sender = {},
                            PackageMonth period = {});

// The same month as the hospital's budget report of round-the-clock care,
// as the budget run receives it: the tables as test::budgetDbfPackage() has
// them (the curation category named CURATION, otpusk.dbf, written empty),
// every case local, every ward stay of payment kind 2 with the budget
// standard of its diagnosis (budgetMesOf), and the workbooks of every case,
// the invoice's sum in I17 and the registry's version line below its total.
// addBudgetReferenceData licenses and prices it.
PackageSize writeBudgetPackage(const std::filesystem::path& folder, std::size_t cases,
                               const PackageSender& sender = {}, PackageMonth period = {});

} // namespace quorin::bench
