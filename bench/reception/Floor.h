#pragma once

// The floor of a reception on this machine: what parsing its XML files (or
// reading its DBF tables) and writing its rows cost with nothing of the
// program around them.

#include "Spent.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::bench {

// What parsing each file with libxml2 alone takes, with the options the
// program's reader gives it.
Spent parseFloor(const std::vector<std::filesystem::path>& xmlFiles);

// What reading every field of every record of the DBF tables with the DBF
// module alone takes.
Spent readDbfFloor(const std::vector<std::filesystem::path>& dbfFiles);

// Where the imports commit: the XML import after the case row, after each
// stay row with its diagnoses and medicines, and after the whole record; the
// DBF import after the whole case; the budget load after the whole registry.
enum class Commits { XmlImport, DbfImport, BudgetLoad };

// What inserting the rows the import left in `imported` (in the registries
// numbered after `before`) into `empty` takes, case by case with the
// import's commits.
Spent insertFloor(db::Connection& imported, db::Connection& empty, Commits commits, std::int64_t before);

} // namespace quorin::bench
