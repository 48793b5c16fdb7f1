#pragma once

#include "budget/BudgetRun.h"
#include "platform/dbf/LocalSql.h"

#include <array>
#include <string_view>

namespace quorin::budget {

// The files of a budget package the run reads through local SQL; those the
// folder lacks are left out.
inline constexpr std::array<std::string_view, 5> budgetPackageTables = {"stacion.dbf", "mtl.dbf", "operat.dbf",
                                                                        "otpusk.dbf", "mtlusl.dbf"};

// The registry folder's budget package as local SQL, loaded at the first
// call of a run and kept in the context for its later stages.
dbf::LocalSql& budgetPackage(reception::ReceptionContext& ctx);

// Where the package checks leave the run.
enum class PackageOutcome {
    Load,          // go on with the data load
    SkipToSummary, // no budget stay and the user chose not to load: the act summary follows
    Stopped,       // a stop has closed and shown the act: the run is over
};

// The package checks of the budget run, after the act's header: the
// licences, the package files, the register's version line, the structure of
// mtl.dbf, unfilled payment kinds, duplicate ids and history numbers, the
// duplicate and overlap tables, the case selection, the question about a
// package without budget stays and the invoice workbook. A stop writes its
// lines, closes the act and shows it (with the version banner where the stop
// has one).
PackageOutcome budgetPackageChecks(BudgetRun& run);

} // namespace quorin::budget
