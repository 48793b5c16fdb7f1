// The whole combined report: which subfolders make the report, the
// reception of the assembled folder and the values reset after it.
#include "CombinedFixture.h"

#include <fstream>

using namespace quorin;
using namespace quorin::test;

namespace fs = std::filesystem;

namespace {

using Files = std::set<std::string>;

// The four DBF tables, onechcost.dat and the three workbooks, which is the exact content expected
// of a report folder after either a copy or a merge.
const Files packageAndWorkbooks = {"stacion.dbf", "mtl.dbf",     "operat.dbf",   "parents.dbf",
                                   "onechcost.dat", "sreestr1.xls", "sfakt1.xls", "profils1.xls"};

struct CombinedReport : CombinedFixture {
    // The table tests run several cases inside one fixture, so each case gets its own folder and
    // both counters go back to zero. The journal of ui is not reset here, which is why the tests
    // look at its last entry.
    void useFolder(const std::string& name)
    {
        request.folder = (dir / name).string();
        fs::create_directories(request.folder);
        officeStarts = 0;
        receptions = 0;
    }
    std::string onechcost() const { return readFile(folder() / "onechcost.dat"); }
};

void removeFile(const fs::path& file)
{
    // A file that does not exist is no error for fs::remove, and the returned false is dropped, so
    // the path has to match what writeInsurerPart wrote.
    fs::remove(file);
}

} // namespace

TEST_F(CombinedReport, TheInsurersPresentDecideWhatMakesTheReport)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setUp;
        Files files;
        bool office;
        std::string onechcostFrom; // "" when no reception follows
    };
    // Since writeInsurerPart writes the code itself into onechcost.dat, that file later tells
    // which insurer's part it came from.
    const auto complete = [](const char* code) {
        return [code](const fs::path& f) { writeInsurerPart(f / code, code, {1}); };
    };
    // Without operat.dbf the part's package is incomplete, and the insurer is expected to be
    // treated as absent even though its folder and workbooks exist.
    const auto withoutOperat = [](const char* code) {
        return [code](const fs::path& f) {
            writeInsurerPart(f / code, code, {1});
            removeFile(f / code / "operat.dbf");
        };
    };
    // The two steps are captured by value because the returned lambda is stored in the table and
    // runs long after a and b have gone out of scope.
    const auto both = [](auto a, auto b) {
        return [a, b](const fs::path& f) {
            a(f);
            b(f);
        };
    };
    // The office is expected just where 2778 is complete and a second insurer joins it, since only
    // merging workbooks needs it. A single complete part is copied without it.
    const Case table[] = {
        {"no subfolder: the folder's own files", [](const fs::path& f) { writeFile(f / "sfakt1.xls", "old"); },
         {"sfakt1.xls"}, false, ""},
        {"2778 and 2779 complete: merged", both(complete("2778"), complete("2779")), packageAndWorkbooks, true,
         "2778"},
        {"2778 complete, no 2779: copied without sfakt_TR",
         both(complete("2778"),
              [](const fs::path& f) {
                  // Two files that must not be in the result: one in the part that must not be
                  // copied, and one left in the report folder, with its name in capitals, that
                  // must be deleted.
                  writeFile(f / "2778" / "sfakt1_TR.xls", "tr");
                  writeFile(f / "SFAKTI1.XLS", "old");
              }),
         packageAndWorkbooks, false, "2778"},
        {"2778 without operat.dbf, 2779 complete: 2779 copied", both(withoutOperat("2778"), complete("2779")),
         packageAndWorkbooks, false, "2779"},
        {"no 2778, 2779 complete: 2779 copied", complete("2779"), packageAndWorkbooks, false, "2779"},
        {"only 2989: copied as the report", complete("2989"), packageAndWorkbooks, false, "2989"},
        {"2778 and 2989 complete: 2989 merged", both(complete("2778"), complete("2989")), packageAndWorkbooks, true,
         "2778"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // The case name is also the folder name, so two cases with the same name would share their
        // files.
        useFolder(c.name);
        c.setUp(folder());
        go();
        // Comparing whole sets catches a leftover file as well as a missing one; the insurers'
        // subfolders are not counted by filesOf.
        EXPECT_EQ(filesOf(folder()), c.files);
        EXPECT_EQ(officeStarts > 0, c.office);
        EXPECT_EQ(receptions, 1);
        // The first case has no onechcost.dat to read, so its empty string skips this check, while
        // its reception is still counted above.
        if (!c.onechcostFrom.empty()) {
            EXPECT_EQ(onechcost(), c.onechcostFrom);
        }
    }
    ui.verify();
}

TEST_F(CombinedReport, WithoutAnInsurersPackageNothingIsDeletedAndTheRunStops)
{
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> table = {
        {"2778 and 2779 without operat.dbf",
         [](const fs::path& f) {
             writeInsurerPart(f / "2778", "2778", {1});
             writeInsurerPart(f / "2779", "2779", {2}, false);
             removeFile(f / "2778" / "operat.dbf");
             removeFile(f / "2779" / "operat.dbf");
         }},
        {"only the out-of-territory part", [](const fs::path& f) { writeInsurerPart(f / "Иногородние", "9999", {1}, false); }},
    };
    for (const auto& [name, setUp] : table) {
        SCOPED_TRACE(name);
        useFolder(name);
        setUp(folder());
        // This old workbook must survive: the search for a package has to come before the deletion
        // of old report files.
        writeFile(folder() / "sfakt1.xls", "old");
        ui.expectMessage("Не найден пакет ни одной страховой компании");
        go();
        EXPECT_EQ(ui.journal().back(), "message: Файл не найден | Не найден пакет ни одной страховой компании");
        EXPECT_EQ(filesOf(folder()), Files{"sfakt1.xls"});
        EXPECT_EQ(receptions, 0);
    }
}

TEST_F(CombinedReport, AllFourPartsAreAssembledReceivedOnceAndTheRunValuesReset)
{
    writeInsurerPart(sub("2778"), "2778", {1, 2});
    writeInsurerPart(sub("2779"), "2779", {10});
    writeInsurerPart(sub("2989"), "2989", {20});
    {
        auto inog = dbfPackage();
        addCase(inog, 30, "9999", "4500");
        // Case 31 has the policy and territory of an ordinary 2778 case, so it must be left out of
        // the report although it lies in the out-of-territory part.
        addCase(inog, 31, "2778", "1137");
        inog.write(sub("Иногородние"));
        writeWorkbook(sub("Иногородние") / "sreestri1.xls", {{1, 1, "реестр иногородних"}});
        writeWorkbook(sub("Иногородние") / "sfakti1.xls", invoiceCells("1", "1", "77"));
        writeWorkbook(sub("Иногородние") / "profilsi1.xls", profileCells(1));
    }
    // What earlier actions left behind.
    run.exchange.xmlExchange = true;
    run.exchange.sourceFormat = common::SourceFormat::Xml;
    run.exchange.batchRun = true;
    // One entry in each list makes it visible that they are emptied before the reception.
    run.checks.checkErrors.emplace_back();
    run.costing.zeroCostCases.emplace_back();
    request.operAnaliz = true;

    common::RunState seen;
    atReception = [&](reception::ReceptionContext& c) {
        // The copy is taken before the lines below change the state, so it shows the values the
        // reception starts with.
        seen = c.run;
        EXPECT_EQ(c.request.folder, folder().string());
        EXPECT_EQ(c.request.curLpuId, 7);
        EXPECT_EQ(c.request.dPS, march(1));
        EXPECT_EQ(c.request.dPP, march(31));
        // Merging three insurers has used the office by now, yet the reception must start with
        // none attached.
        EXPECT_EQ(c.office, nullptr);
        // What a reception leaves behind.
        c.run.exchange.repnLocal = 5;
        c.run.exchange.curRepn = 6;
        c.run.exchange.curIdIll = 7;
        c.run.costing.mtlCostVals.KD = 3;
        c.run.costing.mtlCostVals.OCNCOST = Money::fromRubles(9);
        c.run.costing.mtlCostVals.MOD_KD = 4;
        c.run.costing.caseCostVals.KDMTL = 8;
        c.run.act.actTotals.workbookInvoiceSum = Money::fromRubles(100);
        c.run.act.actTotals.separatePartLocal = Money::fromRubles(1);
    };
    go();

    // The checks on seen mean nothing if the reception did not run, so the test stops here in that
    // case.
    ASSERT_EQ(receptions, 1);
    EXPECT_FALSE(seen.exchange.xmlExchange);
    EXPECT_EQ(seen.exchange.sourceFormat, common::SourceFormat::None);
    EXPECT_FALSE(seen.exchange.batchRun);
    EXPECT_TRUE(seen.checks.checkErrors.empty());
    EXPECT_TRUE(seen.costing.zeroCostCases.empty());
    EXPECT_TRUE(seen.costing.analizOperatOn);
    EXPECT_TRUE(fs::exists(folder() / "AnalizOperat.txt"));

    EXPECT_EQ(run.exchange.repnLocal, 0);
    EXPECT_EQ(run.exchange.curRepn, 0);
    EXPECT_EQ(run.exchange.curIdIll, 0);
    EXPECT_EQ(run.costing.mtlCostVals.KD, 0);
    EXPECT_EQ(run.costing.mtlCostVals.OCNCOST, Money());
    // MOD_KD, like separatePartLocal below, keeps the value set in the reception: the reset clears
    // chosen fields, not whole structures.
    EXPECT_EQ(run.costing.mtlCostVals.MOD_KD, 4);
    EXPECT_EQ(run.costing.caseCostVals.KDMTL, 0);
    EXPECT_EQ(run.act.actTotals.workbookInvoiceSum, Money());
    EXPECT_EQ(run.act.actTotals.separatePartLocal, Money::fromRubles(1));

    // The order is 2778, 2779, 2989, then out-of-territory. Case 31 is missing here and its ward
    // stay is missing from mtl.
    EXPECT_EQ(tableIds(folder(), "stacion"), (std::vector<std::string>{"1", "2", "10", "20", "30"}));
    EXPECT_EQ(tableIds(folder(), "mtl"), (std::vector<std::string>{"1", "2", "10", "20", "30"}));
    // 2779 merged from row 7 (its version line at B30), then 2989 from row 8.
    const XlsSheet sreestr = readXlsIndependently(folder() / "sreestr1.xls");
    // 2778 keeps its rows 7 to 15. The caption and nine rows of 2779 take 16 to 25, the caption
    // and eight rows of 2989 take 26 to 34, and the version line moves from 20 to 20 + 10 + 9 =
    // 39.
    EXPECT_EQ(sreestr.cell("B16").value, "Реестр 2779");
    EXPECT_EQ(sreestr.cell("B26").value, "Реестр 2989");
    EXPECT_EQ(sreestr.cell("A27").value, "2989-8");
    EXPECT_EQ(sreestr.cell("B39").value, "Версия программы 2778");
    EXPECT_EQ(sreestr.cell("G35").value, "3");
    EXPECT_EQ(sreestr.cell("N35").value, "30");
    // The 999 that each register holds in column Q is not added up, as three of them would already
    // give 2997.
    EXPECT_EQ(sreestr.cell("Q36").value, "270");
    const XlsSheet sfakt = readXlsIndependently(folder() / "sfakt1.xls");
    EXPECT_EQ(sfakt.cell("C16").value, "3");
    EXPECT_EQ(sfakt.cell("H17").value, "300");
    // Each part has 10 * 1 + 2 = 12 in B7, and three parts give 36.
    EXPECT_EQ(readXlsIndependently(folder() / "profils1.xls").cell("B7").value, "36");
    // The out-of-territory invoice keeps its own sum of 77 and does not enter the 300 above.
    EXPECT_EQ(readXlsIndependently(folder() / "sfakti1.xls").cell("H17").value, "77");
    EXPECT_EQ(readXlsIndependently(folder() / "profilsi1.xls").cell("A9").value, "ИТОГО");
    EXPECT_TRUE(fs::exists(folder() / "sreestri1.xls"));
}

TEST_F(CombinedReport, AnInvoiceMissingInTheSecondInsurerStopsBeforeTheReception)
{
    writeInsurerPart(sub("2778"), "2778", {1});
    writeInsurerPart(sub("2779"), "2779", {10});
    // The DBF package of 2779 stays complete, so the insurer still counts as present and its
    // missing workbook stops the run instead of being passed over.
    removeFile(sub("2779") / "sfakt1.xls");
    ui.expectMessage("Не найден файл \\2779\\sfakt1.xls");
    go();
    EXPECT_EQ(ui.journal().back(), "message: Файл не найден | Не найден файл \\2779\\sfakt1.xls");
    EXPECT_EQ(receptions, 0);
    // The registers were merged already; the rows of 2779 were not added.
    EXPECT_EQ(readXlsIndependently(folder() / "sreestr1.xls").cell("B16").value, "Реестр 2779");
    EXPECT_EQ(tableIds(folder(), "stacion"), std::vector<std::string>{"1"});
    // 2778 does have this workbook, so its absence shows that the profiles come after the
    // invoices.
    EXPECT_FALSE(fs::exists(folder() / "profils1.xls"));
}
