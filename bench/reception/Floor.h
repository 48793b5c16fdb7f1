#pragma once

// The floor of a reception on this machine: what parsing its XML files and
// writing its rows cost with nothing of the program around them.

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

// Seconds to insert the rows the import left in `imported` into `empty`,
// case by case with the import's commits: after the case row, after each
// stay row with its diagnoses and medicines, and after the whole record.
double insertFloor(db::Connection& imported, db::Connection& empty);

} // namespace quorin::bench
