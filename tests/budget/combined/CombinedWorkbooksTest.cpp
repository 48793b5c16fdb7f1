// The merges of a register, an invoice and a profile workbook into the
// registry folder's one, re-read by a reader of their own.
#include "CombinedFixture.h"
#include "budget/CombinedWorkbooks.h"

using namespace quorin;
using namespace quorin::test;
using budget::CombinedStop;
using budget::InvoiceVariant;
using budget::RegisterVariant;
using common::StacType;

namespace fs = std::filesystem;

namespace {

using Cells = std::map<std::string, std::string>;

// Each table entry or test writes a base workbook into a fresh folder and, where needed, an
// insurer's one of the same name into its subfolder 2779, merges the second into the first and
// checks the base file on disk. Results are read back with readXlsIndependently or compared as raw
// bytes, so a mistake shared by the writing and reading sides of the office layer does not hide.
// The run must be given the same folder that the workbooks were written to.
struct CombinedWorkbooks : CombinedFixture {
    int cases = 0;

    // A registry folder of its own with the insurer subfolder 2779.
    fs::path caseFolder()
    {
        const fs::path f = dir / ("case" + std::to_string(++cases));
        fs::create_directories(f / "2779");
        return f;
    }

    // Cells that are not listed go unchecked. A mismatch does not end the loop, so one run reports
    // each wrong cell by its name.
    static void expectCells(const fs::path& book, const Cells& expected)
    {
        const XlsSheet sheet = readXlsIndependently(book);
        for (const auto& [name, value] : expected)
            EXPECT_EQ(sheet.cell(name).value, value) << name;
    }
};

// Changes the saved file in place, so the workbook has to be written first. The range has the same
// cell at both ends and covers that cell alone.
void setBold(const fs::path& book, const std::string& cell)
{
    auto wb = sharedOffice().open(book);
    const auto at = office::cellAddress(cell);
    wb.activeSheet().setBold(office::cellRange(at, at));
    wb.save();
}

} // namespace

TEST_F(CombinedWorkbooks, TheInsurersRegisterGoesBelowTheBaseWithCombinedTotals)
{
    struct Case {
        const char* name;
        int firstRow;
        bool baseTotalsBlank;
        Cells expected;
    };
    // With first row 7 the insurer's rows 7 to 15 land in 27 to 35, that is 20 lower, under a
    // caption in B26. With first row 8 there is one row less, so the totals and the version line
    // stand one row higher. Totals are base plus insurer, as in G36: 1 + 0.5 = 1.5. Column Q is
    // the exception: the insurer's 7 is not added, and the expected value is R + S of the combined
    // row, 44 + 55 = 99, or 4 + 5 = 9 when the base is blank.
    const Case table[] = {
        {"from row 7", 7, false,
         {{"A25", "base-25"}, {"B26", "Реестр ins"}, {"A27", "ins-7"}, {"A35", "ins-15"},
          {"B40", "Версия программы base"}, {"G36", "1.5"}, {"H36", "3"}, {"I36", "4.5"}, {"J36", "6"},
          {"K36", "7.5"}, {"N36", "11"}, {"N37", "11"}, {"O37", "22"}, {"P37", "33"}, {"Q37", "99"},
          {"R37", "44"}, {"S37", "55"}, {"B30", ""}, {"A30", "ins-10"}}},
        {"from row 8", 8, false,
         {{"B26", "Реестр ins"}, {"A27", "ins-8"}, {"A34", "ins-15"}, {"B39", "Версия программы base"},
          {"G35", "1.5"}, {"K35", "7.5"}, {"N35", "11"}, {"N36", "11"}, {"Q36", "99"}, {"S36", "55"},
          {"B40", ""}}},
        {"blank totals of the base", 7, true,
         {{"G36", "0.5"}, {"K36", "2.5"}, {"N36", "1"}, {"N37", "1"}, {"O37", "2"}, {"Q37", "9"},
          {"R37", "4"}, {"S37", "5"}}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const fs::path f = caseFolder();
        RegisterBook base{"base", 30};
        if (c.baseTotalsBlank) {
            // Five values fill G to K and six fill N to S. Blank cells count as zero, so the
            // insurer's figures alone must come out.
            base.first.assign(5, "");
            base.second.assign(6, "");
        }
        base.write(f / ts1("sreestr"));
        RegisterBook insurer{"ins", 20, {"0.5", "1", "1.5", "2", "2.5"}, {"1", "2", "3", "7", "4", "5"}};
        insurer.write(f / "2779" / ts1("sreestr"));
        // The mark shows whether formatting travels with a copied row. It has to be set after the
        // insurer's book is written and before the merge.
        setBold(f / "2779" / ts1("sreestr"), "A7");

        auto run = combinedRun(false, StacType::RoundTheClock, f);
        budget::mergeRegisterWorkbook(run, f / "2779", RegisterVariant::Sreestr, c.firstRow);

        expectCells(f / ts1("sreestr"), c.expected);
        const XlsSheet sheet = readXlsIndependently(f / ts1("sreestr"));
        EXPECT_TRUE(sheet.cell("B26").bold);
        // Row 7 carries its bold to A27 when copying starts there. When copying starts at row 8 it
        // is left behind, and A26 must not be bold although the caption beside it is.
        EXPECT_EQ(sheet.cell(c.firstRow == 7 ? "A27" : "A26").bold, c.firstRow == 7);
    }
}

TEST_F(CombinedWorkbooks, InvoicesAddUpByTheirVariant)
{
    struct Case {
        const char* name;
        InvoiceVariant variant;
        StacType type;
        bool attached;
        std::vector<WorkbookCell> base;
        std::vector<WorkbookCell> insurer;
        Cells expected;
    };
    // Rows between the figures and the signature get numbered texts, so the result shows which of
    // them survived the merge.
    const auto neprik = [](const std::string& count, int signRow) {
        std::vector<WorkbookCell> c = {{16, 1, "Медицинская помощь неприкреплённым"}, {16, 3, count}, {16, 5, "1"},
                                       {16, 8, "10.25"}, {signRow, 1, "Главный РУКОВОДИТЕЛЬ"}};
        for (int r = 17; r < signRow; ++r)
            c.push_back({r, 1, "строка " + std::to_string(r)});
        return c;
    };
    // Attached population shortens the sum to C16 only for the day hospital: the first entry is
    // attached too, but round the clock, and adds all its cells. In the short form the other
    // figures are written as 0 even where neither book had them. For sfakt_Neprik the base's
    // signature always ends in row 18: from row 22, rows 17 to 20 go and "строка 21" moves up to
    // A17, while from row 18 nothing moves. The insurer's signature row, 19 in one entry, has no
    // effect on that.
    const Case table[] = {
        {"sfakt", InvoiceVariant::Sfakt, StacType::RoundTheClock, true, invoiceCells("10", "3", "1000.5"),
         invoiceCells("5", "2", "499.5"),
         {{"C16", "15"}, {"E16", "5"}, {"H16", "1500"}, {"C17", "15"}, {"H17", "1500"}}},
        {"attached population: C16 alone", InvoiceVariant::Sfakt, StacType::DayHospital, true, {{16, 3, "4"}},
         {{16, 3, "6"}},
         {{"C16", "10"}, {"E16", "0"}, {"H16", "0"}, {"C17", "0"}, {"H17", "0"}}},
        {"sfakt_FF", InvoiceVariant::SfaktFF, StacType::RoundTheClock, false, invoiceCells("2", "1", "20", 18, 9),
         invoiceCells("3", "1", "30.5", 18, 9),
         {{"C16", "5"}, {"E16", "2"}, {"I16", "50.5"}, {"C18", "5"}, {"I18", "50.5"}}},
        {"sfakt_TR", InvoiceVariant::SfaktTR, StacType::RoundTheClock, false, invoiceCells("2", "1", "20", 17, 9),
         invoiceCells("3", "1", "30", 17, 9), {{"C17", "5"}, {"I17", "50"}}},
        {"sfakt_Neprik, signature in row 22", InvoiceVariant::SfaktNeprik, StacType::RoundTheClock, false,
         neprik("3", 22), neprik("4", 19),
         {{"C16", "7"}, {"E16", "2"}, {"H16", "20.5"}, {"A17", "строка 21"}, {"A18", "Главный РУКОВОДИТЕЛЬ"}}},
        {"sfakt_Neprik, signature in row 18", InvoiceVariant::SfaktNeprik, StacType::RoundTheClock, false,
         neprik("3", 18), neprik("4", 18), {{"C16", "7"}, {"A17", "строка 17"}, {"A18", "Главный РУКОВОДИТЕЛЬ"}}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const fs::path f = caseFolder();
        auto run = combinedRun(c.attached, c.type, f);
        // The name depends on the run's type and attachment, so it is asked of the run instead of
        // being spelled out; both folders use the same one.
        const std::string name = run.workbookName("sfakt", budget::suffixOf(c.variant));
        writeWorkbook(f / name, c.base);
        writeWorkbook(f / "2779" / name, c.insurer);
        budget::mergeInvoiceWorkbook(run, f / "2779", c.variant);
        expectCells(f / name, c.expected);
    }
}

TEST_F(CombinedWorkbooks, ASeparatePaymentInvoiceOnlyTheBaseHoldsStaysAsItIs)
{
    const fs::path f = caseFolder();
    // No file of this name is put into 2779, and the base's single cell is no valid invoice. The
    // merge must return without a stop and without saving, which the comparison of bytes shows.
    writeWorkbook(f / ts1("sfakt", "_ON"), {{1, 1, "пусто"}});
    const std::string before = readFile(f / ts1("sfakt", "_ON"));
    auto run = combinedRun(false, StacType::RoundTheClock, f);
    budget::mergeInvoiceWorkbook(run, f / "2779", InvoiceVariant::SfaktOn);
    EXPECT_EQ(readFile(f / ts1("sfakt", "_ON")), before);
}

TEST_F(CombinedWorkbooks, ProfilesAddUpRowByRowDownToTheTotal)
{
    const fs::path f = caseFolder();
    // The bases 10 and 100 give each cell its own sum, so a shifted row or column would show: B7
    // is 12 + 102 = 114 and C8 is 23 + 203 = 226.
    writeWorkbook(f / ts1("profils"), profileCells(10));
    writeWorkbook(f / "2779" / ts1("profils"), profileCells(100));
    auto run = combinedRun(false, StacType::RoundTheClock, f);
    budget::mergeProfileWorkbook(run, f / "2779");
    // Row r, column c of profileCells(b): b * (r − 6) + c.
    expectCells(f / ts1("profils"), {{"A7", "Терапия"}, {"B7", "114"}, {"H7", "126"}, {"C8", "226"}, {"H9", "346"}});
}

TEST_F(CombinedWorkbooks, AWorkbookOfTheWrongFormatStopsTheRunAndStaysUnsaved)
{
    struct Case {
        const char* name;
        std::string book; // stem and suffix with TS 1
        std::vector<WorkbookCell> base;
        std::vector<WorkbookCell> insurer;
        // Gives the three kinds of merge one signature, so that a single loop can run them all.
        std::function<void(budget::CombinedRun&, const fs::path&)> merge;
        std::string message;
    };
    const auto invoice = [](InvoiceVariant v) {
        // The variant is captured by value because the returned function outlives the call that
        // made it.
        return [v](budget::CombinedRun& run, const fs::path& sub) { budget::mergeInvoiceWorkbook(run, sub, v); };
    };
    const auto profiles = [](budget::CombinedRun& run, const fs::path& sub) { budget::mergeProfileWorkbook(run, sub); };
    auto renamed = profileCells(100);
    // This index and the one erased below rely on the order in which profileCells lists its cells;
    // reordering that list would move the faults to other cells.
    renamed[3].text = "Неврология"; // A8
    auto emptyCell = profileCells(100);
    emptyCell.erase(emptyCell.begin() + 9); // C8
    auto noVersion = RegisterBook{"ins"}.cells();
    // Relies on the version line being the last cell that RegisterBook lists.
    noVersion.pop_back();
    auto withoutLabel = invoiceCells("5", "2", "499.5");
    withoutLabel[4].text = "Итого";
    auto ffWithoutE = invoiceCells("3", "", "30", 18, 9);
    const std::string invoiceFault = "Неверный формат файла счет-фактуры!";
    const std::string profileFault = "Неверный формат файла профилей!";

    // Each entry breaks one of the two books, and the fault may be on either side: the invoice
    // label, E16, the profile cells and the register's version line are spoiled in the insurer's,
    // the sfakt_Neprik label and signature and the profile total in the base. The entry without a
    // signature gets past the label check with "Медицинская помощь" alone, so the longer text of
    // the other test is not required.
    const Case table[] = {
        {"an insurer invoice without its ВСЕГО row", ts1("sfakt"), invoiceCells("10", "3", "1000.5"), withoutLabel,
         invoice(InvoiceVariant::Sfakt), invoiceFault},
        {"sfakt_FF without E16", ts1("sfakt", "_FF"), invoiceCells("2", "1", "20", 18, 9), ffWithoutE,
         invoice(InvoiceVariant::SfaktFF), invoiceFault},
        {"sfakt_Neprik without its label", ts1("sfakt", "_Neprik"),
         {{16, 1, "Стационар"}, {16, 3, "1"}, {16, 5, "1"}, {16, 8, "1"}, {18, 1, "Руководитель"}},
         {{16, 1, "Медицинская помощь"}, {16, 3, "1"}, {16, 5, "1"}, {16, 8, "1"}},
         invoice(InvoiceVariant::SfaktNeprik),
         "Неверный формат файла счет-фактуры по неприкрепленному населению!"},
        {"sfakt_Neprik without its signature row", ts1("sfakt", "_Neprik"),
         {{16, 1, "Медицинская помощь"}, {16, 3, "1"}, {16, 5, "1"}, {16, 8, "1"}},
         {{16, 1, "Медицинская помощь"}, {16, 3, "1"}, {16, 5, "1"}, {16, 8, "1"}},
         invoice(InvoiceVariant::SfaktNeprik), "Не найдена строка руководитель в файле "},
        {"profiles of another row", ts1("profils"), profileCells(10), renamed, profiles, profileFault},
        {"profiles with an empty cell", ts1("profils"), profileCells(10), emptyCell, profiles, profileFault},
        {"profiles without a total", ts1("profils"), {{7, 1, "Терапия"}, {7, 2, "1"}}, profileCells(100), profiles,
         "Не найдена строка ИТОГО в файле "},
        {"a register without its version line", ts1("sreestr"), RegisterBook{"base", 30}.cells(), noVersion,
         [](budget::CombinedRun& run, const fs::path& sub) {
             budget::mergeRegisterWorkbook(run, sub, RegisterVariant::Sreestr, 7);
         },
         "Не найдена строка ВЕРСИЯ в файле "},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const fs::path f = caseFolder();
        writeWorkbook(f / c.book, c.base);
        writeWorkbook(f / "2779" / c.book, c.insurer);
        // Taken after both books are written and before the merge, so any later save of the base
        // that changes its bytes is noticed.
        const std::string before = readFile(f / c.book);
        auto run = combinedRun(false, StacType::RoundTheClock, f);
        // The expected text has to be announced before the merge that shows it.
        ui.expectMessage(c.message);
        EXPECT_THROW(c.merge(run, f / "2779"), CombinedStop);
        // Only the window title is compared here, since the text behind the bar differs from entry
        // to entry.
        EXPECT_TRUE(ui.journal().back().starts_with("message: Ошибка | ")) << ui.journal().back();
        EXPECT_EQ(readFile(f / c.book), before);
    }
    ui.verify();
}
