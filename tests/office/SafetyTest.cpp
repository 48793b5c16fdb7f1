#include "OfficeTestSupport.h"
#include "TestSupport.h"

#include "platform/office/Office.h"
#include "platform/office/PrintWorkbook.h"
#include "platform/office/WorkbookPreview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorin::office;
using quorin::test::readFile;
using quorin::test::runProgram;
using quorin::test::sharedOffice;
using quorin::test::TempDir;
using quorin::test::writeFile;
using quorin::test::writeFlatSpreadsheet;

// A workbook whose Basic macro runs when it is opened: it writes the marker
// file and ends the office that ran it.
void writeMacroWorkbook(const fs::path& path, const fs::path& marker)
{
    writeFlatSpreadsheet(path,
                         R"(<table:table-row><table:table-cell office:value-type="string"><text:p>с макросом</text:p></table:table-cell></table:table-row>)",
                         R"(<office:scripts>
 <office:script script:language="ooo:Basic">
  <ooo:libraries>
   <ooo:library-embedded ooo:name="Standard">
    <ooo:module ooo:name="Module1">
     <ooo:source-code>Sub AutoOpen
  Open ")" + marker.string() + R"(" For Output As #1
  Print #1, "ran"
  Close #1
  StarDesktop.terminate()
End Sub</ooo:source-code>
    </ooo:module>
   </ooo:library-embedded>
  </ooo:libraries>
 </office:script>
 <office:event-listeners>
  <script:event-listener script:language="ooo:script" script:event-name="dom:load" xlink:href="vnd.sun.star.script:Standard.Module1.AutoOpen?language=Basic&amp;location=document" xlink:type="simple"/>
 </office:event-listeners>
</office:scripts>)");
}

// A viewer that only notes what it was asked to show.
fs::path writeRecordingViewer(const TempDir& dir)
{
    const fs::path viewer = dir / "viewer";
    // Written under another name and renamed, so the test never reads it half written.
    const std::string args = (dir / "viewer-args").string();
    writeFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + args + ".tmp\" && mv \"" + args + ".tmp\" \"" + args + "\"\n");
    fs::permissions(viewer, fs::perms::owner_all);
    return viewer;
}

OfficeOptions withViewer(const fs::path& viewer)
{
    OfficeOptions options;
    options.viewer = viewer;
    return options;
}

std::vector<std::string> recordedArgs(const TempDir& dir)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(dir / "viewer-args") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> args;
    std::istringstream lines(readFile(dir / "viewer-args"));
    for (std::string line; std::getline(lines, line);)
        args.push_back(line);
    return args;
}

bool zipHoldsMacros(const fs::path& path)
{
    const auto listing = runProgram({"/usr/bin/python3", "-c",
                                     "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                     path.string()});
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    return listing.output.find("Basic") != std::string::npos || listing.output.find("vba") != std::string::npos ||
           listing.output.find("script") != std::string::npos;
}

// Workbooks come from hospitals: nothing in them may run, whether the program
// reads, previews, shows or prints them.
TEST(Safety, MacrosOfAWorkbookNeverRun)
{
    TempDir dir;
    const fs::path marker = dir / "macro-ran";
    writeMacroWorkbook(dir / "book.fods", marker);

    // The macro does run in an office that allows macros, so its absence
    // below means something.
    fs::create_directories(dir / "permissive" / "user");
    writeFile(dir / "permissive" / "user" / "registrymodifications.xcu", R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    fs::create_directory(dir / "control");
    fs::copy_file(dir / "book.fods", dir / "control" / "book.fods");
    fs::create_directory(dir / "control-tmp");
    runProgram({"/usr/bin/env", "TMPDIR=" + (dir / "control-tmp").string(), "/usr/bin/timeout", "-k", "5", "240",
                QUORIN_SOFFICE, "--headless",
                "--norestore", "-env:UserInstallation=file://" + (dir / "permissive").string(),
                (dir / "control" / "book.fods").string()});
    ASSERT_TRUE(fs::exists(marker)) << "the test workbook's macro did not run even where macros are allowed";
    fs::remove(marker);

    auto& office = sharedOffice();
    const fs::path viewer = writeRecordingViewer(dir);
    {
        auto book = office.open(dir / "book.fods");
        EXPECT_EQ(book.sheet(0).text(1, 1), "с макросом");
        book.saveAs(dir / "book.xls");
        auto readOnly = office.open(dir / "book.fods", OpenMode::ReadOnly);
        auto copy = office.openAsTemplate(dir / "book.fods");
    }
    EXPECT_EQ(workbookPreview(office, dir / "book.fods"), (std::vector<std::vector<std::string>>{{"с макросом"}}));
    printExcelFile(dir / "book.fods", withViewer(viewer));
    const auto args = recordedArgs(dir);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-n");
    EXPECT_FALSE(zipHoldsMacros(args[1])) << "the copy put before the user carries the macro";
    fs::remove(args[1]);

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(office.running());
}

// show() puts an untitled macro-free copy in front of the user; the shown
// copy holds what the run wrote, unsaved work included.
TEST(Safety, ShownCopyHoldsTheWorkbook)
{
    TempDir dir;
    const fs::path viewer = writeRecordingViewer(dir);
    Office office(withViewer(viewer));
    auto book = office.create();
    book.sheet(0).setValue(3, 1, "Подпись экономиста:");
    book.show();
    const auto args = recordedArgs(dir);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-n");
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(args[1]).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the folder of shown copies is private";
    auto shown = office.open(args[1], OpenMode::ReadOnly);
    EXPECT_EQ(shown.sheet(0).text("A3"), "Подпись экономиста:");
    shown.close();
    fs::remove(args[1]);

    // The folder of shown copies is every run's of this user (other tests
    // show workbooks at the same time): this copy goes to a folder of its own.
    Office noViewer(withViewer(dir / "no-such-viewer"));
    const fs::path ownTemp = dir / "tmp";
    fs::create_directory(ownTemp);
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string keptTmpdir = tmpdir ? tmpdir : "";
    setenv("TMPDIR", ownTemp.c_str(), 1);
    EXPECT_THROW(noViewer.create().show(), OfficeUnavailable);
    if (tmpdir)
        setenv("TMPDIR", keptTmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
    const fs::path folder = ownTemp / ("quorin-show-" + std::to_string(::getuid()));
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "a copy nobody will see is not kept";
}

// What is not a workbook is refused, even when the office could make
// something of it (a text file would load as a one-column table).
TEST(Safety, FilesThatAreNotWorkbooksAreRefused)
{
    TempDir dir;
    writeFile(dir / "text.xls", "ИТОГО;25;10000.5\nне книга\n");
    writeFile(dir / "garbage.xls", std::string("\x01\x02\x03\x04 garbage \xff\xfe", 16));
    writeFile(dir / "empty.xls", "");
    for (const char* name : {"text.xls", "garbage.xls", "empty.xls", "missing.xls"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(sharedOffice().open(dir / name, OpenMode::ReadOnly), OfficeError);
        EXPECT_THROW(sharedOffice().openAsTemplate(dir / name), OfficeError);
    }
    EXPECT_THROW(workbookPreview(sharedOffice(), dir / "text.xls"), OfficeError);
    EXPECT_TRUE(sharedOffice().running());
}

// A workbook another user has open (the office's lock file beside it) is not
// written over; reading it is fine.
TEST(Safety, LockedWorkbookIsNotOpenedForWriting)
{
    TempDir dir;
    {
        auto book = sharedOffice().create();
        book.sheet(0).setValue(1, 1, "база");
        book.saveAs(dir / "sreestr1.xls");
    }
    writeFile(dir / ".~lock.sreestr1.xls#", "Другой Пользователь,other,otherhost,01.03.2015 10:00,file:///home/other/.config/libreoffice/4;");
    EXPECT_THROW(sharedOffice().open(dir / "sreestr1.xls"), OfficeError);
    EXPECT_EQ(sharedOffice().open(dir / "sreestr1.xls", OpenMode::ReadOnly).sheet(0).text(1, 1), "база");

    // The lock of an office of ours that was killed is ours to remove; the
    // lock of one still running is not.
    const int deadProcess = [] {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }();
    const auto ownLock = [&](int pid) {
        return "root,vm,vm,01.03.2015 10:00,file://" + fs::temp_directory_path().string() + "/quorin-office-" +
               std::to_string(pid) + "-abcdefghij/profile;";
    };
    writeFile(dir / ".~lock.sreestr1.xls#", ownLock(::getppid()));
    EXPECT_THROW(sharedOffice().open(dir / "sreestr1.xls"), OfficeError);
    writeFile(dir / ".~lock.sreestr1.xls#", ownLock(deadProcess));
    EXPECT_EQ(sharedOffice().open(dir / "sreestr1.xls").sheet(0).text(1, 1), "база");

    // Our own lock goes when the workbook is closed, and with the office when
    // the run forgets to close it.
    EXPECT_FALSE(fs::exists(dir / ".~lock.sreestr1.xls#"));
    {
        Office office;
        auto book = office.open(dir / "sreestr1.xls");
        EXPECT_TRUE(fs::exists(dir / ".~lock.sreestr1.xls#"));
        book.close();
        EXPECT_FALSE(fs::exists(dir / ".~lock.sreestr1.xls#"));
        auto again = office.open(dir / "sreestr1.xls");
        office.quit();
        EXPECT_FALSE(fs::exists(dir / ".~lock.sreestr1.xls#"));
        EXPECT_THROW(again.sheet(0), OfficeError);
    }
}

TEST(Safety, PrintingToAFile)
{
    TempDir dir;
    auto book = sharedOffice().create();
    book.sheet(0).setValue(1, 1, "Акт");
    book.printToFile(dir / "act.ps");
    const auto printed = readFile(dir / "act.ps");
    EXPECT_TRUE(printed.rfind("%!PS", 0) == 0 || printed.rfind("%PDF", 0) == 0) << printed.substr(0, 20);
}

} // namespace
