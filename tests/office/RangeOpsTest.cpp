/*
 * Checks that block copies, row deletions and clearing act on contents and formats together. The
 * tests share the office from sharedOffice() but make their own workbooks, so they do not depend
 * on each other's cells or order. The longest one goes from a handwritten .fods through .xls into
 * a second workbook, and checks the result twice: through the office while the workbook is open,
 * then through xlrd on the saved file.
 */
#include "OfficeTestSupport.h"
#include "TestSupport.h"

#include "platform/office/Borders.h"
#include "platform/office/Office.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace quorin::office;
using quorin::test::readXlsIndependently;
using quorin::test::sharedOffice;
using quorin::test::TempDir;
using quorin::test::writeFlatSpreadsheet;

using Texts = std::vector<std::vector<std::string>>;

// An insurer's register block: a caption, a bold framed row with a merged
// cell, a two-decimal amount and a date.
void makeInsurerRegister(const fs::path& path)
{
    // Six empty rows come first, so the data starts at row 7 and the block is A7:D8. C8 doubles C7
    // (1234.5 * 2 = 2469), which lets a test see whether a copied formula follows its cell.
    writeFlatSpreadsheet(path, R"(
<table:table-row table:number-rows-repeated="6"><table:table-cell/></table:table-row>
<table:table-row>
 <table:table-cell table:style-name="boldBorderCell" table:number-columns-spanned="2" office:value-type="string"><text:p>Иванов И.И.</text:p></table:table-cell>
 <table:covered-table-cell/>
 <table:table-cell table:style-name="moneyCell" office:value-type="float" office:value="1234.5"/>
 <table:table-cell table:style-name="dateCell" office:value-type="date" office:date-value="2015-03-01"/>
</table:table-row>
<table:table-row>
 <table:table-cell office:value-type="string"><text:p>Итого</text:p></table:table-cell>
 <table:table-cell/>
 <table:table-cell table:formula="of:=[.C7]*2" office:value-type="float" office:value="2469"/>
</table:table-row>
)");
}

// The combined report moves an insurer's block into the base workbook with
// its contents and formats; the insurer's workbook stays as it was.
TEST(RangeOps, BlockCopiedBetweenWorkbooksWithItsFormats)
{
    TempDir dir;
    makeInsurerRegister(dir / "insurer.fods");
    {
        // The register goes through .xls first, so the block is copied from that format and not
        // from the handwritten XML.
        auto book = sharedOffice().open(dir / "insurer.fods", OpenMode::ReadOnly);
        book.saveAs(dir / "insurer.xls");
    }
    auto base = sharedOffice().create();
    auto target = base.sheet(0);
    target.setValue(26, 2, "Капитал-полис");
    {
        auto insurer = sharedOffice().open(dir / "insurer.xls");
        auto source = insurer.sheet(0);
        // A7 lands on A27, so the block moves down 20 rows and D8 ends at D28; row 26, written
        // before, must stay untouched.
        source.copyRangeTo(cellRange("A7:D8"), target, cellAddress("A27"));
        EXPECT_EQ(source.texts(cellRange("A7:D8")),
                  (Texts{{"Иванов И.И.", "", "1234.5", "01.03.2015"}, {"Итого", "", "2469", ""}}));
    }
    EXPECT_EQ(target.texts(cellRange("A26:D28")),
              (Texts{{"", "Капитал-полис", "", ""},
                     {"Иванов И.И.", "", "1234.5", "01.03.2015"},
                     {"Итого", "", "2469", ""}}));
    EXPECT_TRUE(target.isBold(27, 1));
    EXPECT_FALSE(target.isBold(28, 1));
    EXPECT_EQ(target.border(27, 1, BorderEdge::Top).weight, BorderWeight::Thin);
    EXPECT_EQ(target.border(27, 2, BorderEdge::Bottom).weight, BorderWeight::Thin) << "the merged cell's frame";
    // Changing the amount after the copy tells a live formula from a copied result: C28 must now
    // read C27 and give 100 * 2 = 200, not 2469.
    target.setNumber(27, 3, 100);
    EXPECT_EQ(target.text("C28"), "200") << "the formula moved with the block";

    base.saveAs(dir / "base.xls");
    const auto xls = readXlsIndependently(dir / "base.xls");
    EXPECT_EQ(xls.merged, std::vector<std::string>{"A27:B27"});
    EXPECT_TRUE(xls.cell("A27").bold);
    EXPECT_EQ(xls.cell("A27").left, 1);
}

TEST(RangeOps, CopyWithinOneWorkbook)
{
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    sheet.setValue(1, 1, "шапка");
    sheet.setBold(cellRange("A1:A1"));
    sheet.setValue(1, 2, "7");
    sheet.copyRangeTo(cellRange("A1:B1"), sheet, cellAddress("C5"));
    EXPECT_EQ(sheet.texts(cellRange("C5:D5")), (Texts{{"шапка", "7"}}));
    EXPECT_TRUE(sheet.isBold(5, 3));
}

TEST(RangeOps, RowsDeletedAndRangesCleared)
{
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    for (int row = 16; row <= 21; ++row)
        sheet.setValue(row, 1, "строка " + std::to_string(row));
    sheet.setValue(21, 1, "Руководитель");
    // Both ends are included: 17, 18 and 19 go, old row 20 becomes 17 and old row 21 becomes 18,
    // which leaves A19 empty.
    sheet.deleteRows(17, 19);
    EXPECT_EQ(sheet.texts(cellRange("A16:A19")),
              (Texts{{"строка 16"}, {"строка 20"}, {"Руководитель"}, {""}}));

    sheet.setValue(30, 7, "1500");
    // H31 gets a format but no value, so the clear must also reach cells that hold nothing; the
    // border checks take opposite corners.
    sheet.setBold(cellRange("G30:H31"));
    setRangeBorders(sheet, "G30", "H31");
    sheet.clear(cellRange("G30:H31"));
    EXPECT_EQ(sheet.text("G30"), "");
    EXPECT_FALSE(sheet.isBold(30, 7));
    EXPECT_FALSE(sheet.border(30, 7, BorderEdge::Left).present());
    EXPECT_FALSE(sheet.border(31, 8, BorderEdge::Bottom).present());
}

} // namespace
