#pragma once

#include "platform/office/Sheet.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::budget {

// Which of the heading lines that a joint act writes only once are already in
// its sheet. One instance serves the acts of one joint act.
struct TDoubleRec {
    bool lpuWritten = false;
    bool payKindWritten = false;
    bool periodWritten = false;
    bool databaseWritten = false;
};

// The lines of an act file (Windows-1251) as UTF-8, without their line ends.
// A file that cannot be read is a std::runtime_error.
std::vector<std::string> readActLines(const std::filesystem::path& path);

// The cells of an act's table row: the texts between its "|" characters,
// trimmed. What follows the last "|" is no cell.
std::vector<std::string> actTableCells(std::string_view line);

// Copies one act into the sheet from row `row` on, column A taking the act's
// lines from its "ЛПУ:" line to its end and the act's tables becoming cell
// tables; `row` ends on the next free row. An act without a "ЛПУ:" line
// copies nothing.
void actFileToExcel(office::Sheet& sheet, const std::filesystem::path& actFile, TDoubleRec& written, int& row);

// The table writers. Each starts with `index` on the line that opens its
// table, writes the table's head at `row` and its rows below it, and leaves
// `index` on the first line after what the table takes of the act and `row`
// on the sheet's next row. A ruler ends a table. The plan table's head is
// the one its act gives its columns (a budget act's and a reception's
// differ).
void actErrorsToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row);
void actPlanToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row);
void actInsurersToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row);

// The out-of-territory bed days beside the local ones: from the line at
// `index` on, each line into column F from `localRow` down, up to eleven lines,
// at most to the one with "Разница в койко-днях:" and never past the first
// empty line after the first. `index` ends after the last line written;
// returns the row below it.
int actBedDaysToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int localRow);

} // namespace quorin::budget
