#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::common {

// Inserts the version banner into an act file (Windows-1251, CR LF) at line
// `line` (from 0; the runs pass 1, right after the act's title): a line of 52
// "-", "Текущие рассчёты осуществлялись на версиях: ", "Программы Quorin: " with
// the part of calcVersions before its first "/", "Базы данных: " with the part
// after it, and 52 "-" again. In the mode "Принять" (acceptMode) the versions of
// the received file (fileVersions, split the same way) go in after the first
// dash line with their own heading and dash line, so they stand first. For a
// repeat registry three lines of asterisks with the repeat notice go in at
// line + 10 to line + 12. A versions text without "/" is all database version.
//
// The file is replaced whole; throws std::runtime_error when it cannot be
// read or written and std::out_of_range (leaving it untouched) when it holds
// fewer lines than the insertion needs.
void insertVersionBanner(const std::filesystem::path& actFile, size_t line, std::string_view calcVersions,
                         std::string_view fileVersions, bool acceptMode, bool isRepeatRegistry);

// A run's calcVersions for its banner: when the database's version was never
// read (no checks ran), the text is the program version alone and stands
// under "Программы Quorin: ", not under "Базы данных: ".
std::string bannerCalcVersions(std::string_view calcVersions);

} // namespace quorin::common
