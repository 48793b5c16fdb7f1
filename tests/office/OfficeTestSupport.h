#pragma once

#include "Processes.h"
#include "platform/office/Office.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorin::test {

// The office shared by every test of this binary; started once.
office::Office& sharedOffice();

// A small spreadsheet in the flat OpenDocument format, written by hand so
// that a test shows exactly what the file holds. `body` is the table's XML.
void writeFlatSpreadsheet(const std::filesystem::path& path, const std::string& body,
                          const std::string& extra = {});

// Runs a program with the arguments as given (no shell) and returns its exit
// code and what it wrote on standard output (its errors are dropped).
struct ProgramResult {
    int exitCode = -1;
    std::string output;
};
ProgramResult runProgram(const std::vector<std::string>& argv);

// The first sheet of an .xls file as read by xlrd, a reader that has nothing
// to do with LibreOffice: per cell name its value text, its four border line
// styles (0 none, 1 thin, 2 medium, ...) and its formats; and the merged ranges.
struct XlsCell {
    std::string value;
    int left = 0;
    int top = 0;
    int bottom = 0;
    int right = 0;
    bool bold = false;
    bool wrapped = false;
    bool centredHorizontally = false;
    bool centredVertically = false;
};
struct XlsSheet {
    std::map<std::string, XlsCell> cells; // cells with a value or a format
    std::vector<std::string> merged;       // "D5:H5"
    XlsCell cell(const std::string& name) const;
};
XlsSheet readXlsIndependently(const std::filesystem::path& path);

// Waits up to a few seconds until no process of the group runs and none
// mentions the office's instance name.
bool officeGone(int group, const std::string& instanceName);

} // namespace quorin::test
