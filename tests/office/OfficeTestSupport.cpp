/*
 * Supports the office tests from both ends: it supplies a shared office and hand-written
 * spreadsheets as input, and examines results through separate programs and the process list. The
 * reader of XLS files builds on runProgram, so it sees the file without the office code under
 * test.
 */
#include "OfficeTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorin::test {

namespace {

// Empty until the first call of sharedOffice, so a run that never asks for the office does not
// start one.
std::unique_ptr<office::Office> shared;

// TearDown runs after the last test but before main returns, so the office is closed there and not
// during the destruction of static objects.
class OfficeEnvironment : public ::testing::Environment {
public:
    void TearDown() override { shared.reset(); }
};

// Registers the environment while static objects are initialised, before the tests run. GoogleTest
// owns the object from then on, so it must not be deleted here.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new OfficeEnvironment);

} // namespace

// The reference is good until the environment's TearDown; callers share one office and see what
// earlier tests left open in it.
office::Office& sharedOffice()
{
    if (!shared)
        shared = std::make_unique<office::Office>();
    return *shared;
}

// body is placed inside the single table and extra between the root tag and the styles. Both go in
// unescaped, so they must be well-formed XML. Cells in body can use the styles defined here by
// name, such as dateCell or moneyCell.
void writeFlatSpreadsheet(const std::filesystem::path& path, const std::string& body, const std::string& extra)
{
    writeFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0"
 xmlns:ooo="http://openoffice.org/2004/office"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:dom="http://www.w3.org/2001/xml-events"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
)" + extra + R"(
<office:automatic-styles>
 <number:date-style style:name="date"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
 <number:date-style style:name="datetime"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
 <number:number-style style:name="twoDecimals"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
 <style:style style:name="dateCell" style:family="table-cell" style:data-style-name="date"/>
 <style:style style:name="dateTimeCell" style:family="table-cell" style:data-style-name="datetime"/>
 <style:style style:name="moneyCell" style:family="table-cell" style:data-style-name="twoDecimals"/>
 <style:style style:name="boldBorderCell" style:family="table-cell"><style:table-cell-properties fo:border="0.74pt solid #000000"/><style:text-properties fo:font-weight="bold"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Лист1">
)" + body + R"(
</table:table></office:spreadsheet></office:body></office:document>
)");
}

// Runs a program to its end and returns its standard output and exit code. execv does not search
// PATH, so the first element must be a path to the program.
ProgramResult runProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // execv takes pointers to non-const characters but does not change them. The strings belong to
    // argv, which outlives the call.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, error output is dropped and standard output goes into the pipe. If execv
        // fails, _exit leaves with 127 without running the exit handlers or flushing the buffers
        // copied from the test process.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 2);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end by now; otherwise the loop below would never meet
    // the end of the output. Reading comes before waitpid, since a child that fills the pipe would
    // block and never end.
    ProgramResult result;
    char buffer[4096];
    ssize_t got;
    // A read interrupted by a signal is repeated; it returns -1, so only positive counts are
    // appended.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// An unknown name gives a default cell, so a test can compare an absent cell without an exception.
XlsCell XlsSheet::cell(const std::string& name) const
{
    const auto it = cells.find(name);
    return it == cells.end() ? XlsCell{} : it->second;
}

XlsSheet readXlsIndependently(const std::filesystem::path& path)
{
    const auto result = runProgram({"/usr/bin/python3", QUORIN_XLS_READER, path.string()});
    // This also covers a missing interpreter, which runProgram reports as 127.
    if (result.exitCode != 0)
        throw std::runtime_error("xlrd could not read " + path.string() + " (exit " +
                                 std::to_string(result.exitCode) + "): " + result.output);
    XlsSheet sheet;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::getline(fields, name, '\t');
        // The first field decides the kind of line: "merged" is followed by a range, anything else
        // is a cell name.
        if (name == "merged") {
            std::string range;
            std::getline(fields, range);
            sheet.merged.push_back(range);
            continue;
        }
        XlsCell cell;
        // The value is read up to the tab and may hold spaces or be empty; the format fields after
        // it are split at whitespace.
        std::getline(fields, cell.value, '\t');
        fields >> cell.left >> cell.top >> cell.bottom >> cell.right >> cell.bold >> cell.wrapped >>
            cell.centredHorizontally >> cell.centredVertically;
        sheet.cells[name] = cell;
    }
    return sheet;
}

bool officeGone(int group, const std::string& instanceName)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Both checks are needed: a process that has left the group is still found by the instance
        // name. They are repeated every 50 ms, for about 10 seconds at most, because processes
        // take time to end.
        if (!processGroupAlive(group) && !anyProcessMentions(instanceName))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace quorin::test
