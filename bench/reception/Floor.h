#pragma once

// The floor of a reception on this machine: what parsing its XML files (or
// reading its DBF tables) and writing its rows cost with nothing of the
// program around them.

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::bench {

// Seconds to parse each file with libxml2 alone, with the options the
// program's reader gives it.
double parseFloor(const std::vector<std::filesystem::path>& xmlFiles);

// Seconds to read every field of every record of the DBF tables with the DBF
// module alone.
double readDbfFloor(const std::vector<std::filesystem::path>& dbfFiles);

// Where the imports commit: the XML import after the case row, after each
// stay row with its diagnoses and medicines, and after the whole record; the
// DBF import after the whole case.
enum class Commits { XmlImport, DbfImport };

// Seconds to insert the rows the import left in `imported` into `empty`,
// case by case with the import's commits.
double insertFloor(db::Connection& imported, db::Connection& empty, Commits commits);

} // namespace quorin::bench
