/*
 * Checks what the office returns for stored values: texts by cell and by range, sheets by index
 * and by name, the used range, and the preview grid. The first two tests write their input as flat
 * XML, so the stored values are known apart from the office's own writing; the others build
 * workbooks through the shared office. Cell contents are compared as strings, so the way numbers,
 * dates and errors turn into text is part of what is fixed here.
 */
#include "OfficeTestSupport.h"
#include "TestSupport.h"

#include "platform/office/Office.h"
#include "platform/office/WorkbookPreview.h"

#include <gtest/gtest.h>

namespace {

using namespace quorin::office;
using quorin::test::sharedOffice;
using quorin::test::TempDir;
using quorin::test::writeFlatSpreadsheet;

// Three rows that hold every kind of value a run reads.
const char* const valueTable = R"(
<table:table-row>
 <table:table-cell office:value-type="float" office:value="1500.5"/>
 <table:table-cell office:value-type="string"><text:p>Привет</text:p></table:table-cell>
 <table:table-cell table:formula="of:=[.A1]*2" office:value-type="float" office:value="3001"/>
 <table:table-cell table:style-name="dateCell" office:value-type="date" office:date-value="2015-03-01"/>
</table:table-row>
<table:table-row>
 <table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0"/>
 <table:table-cell table:formula="of:=&quot;ab&quot;&amp;&quot;c&quot;" office:value-type="string" office:string-value="abc"/>
 <table:table-cell/>
 <table:table-cell table:style-name="dateTimeCell" office:value-type="date" office:date-value="2015-03-01T12:30:00"/>
</table:table-row>
<table:table-row>
 <table:table-cell table:style-name="moneyCell" office:value-type="float" office:value="1234.5"/>
 <table:table-cell table:style-name="dateCell" table:formula="of:=[.D1]+1" office:value-type="date" office:date-value="2015-03-02"/>
 <table:table-cell office:value-type="float" office:value="18"/>
 <table:table-cell office:value-type="string"><text:p>  ВСЕГО  </text:p></table:table-cell>
</table:table-row>
)";

// Texts follow the value more than the cell's format: 1234.5 in a money cell keeps one decimal,
// while dates come as day.month.year, with the time if there is one. A2 divides by zero, so it
// must give the error's name and not the 0 stored beside the formula. Blanks around a text stay.
const std::vector<std::vector<std::string>> expectedTexts = {
    {"1500.5", "Привет", "3001", "01.03.2015"},
    {"#DIV/0!", "abc", "", "01.03.2015 12:30:00"},
    {"1234.5", "02.03.2015", "18", "  ВСЕГО  "},
};

// The runs read cells one by one and in ranges: both give the same texts, from
// the file as made and after it went through .xls, the format the runs get.
TEST(Reading, CellsReadAsTextsOneByOneAndAsARange)
{
    TempDir dir;
    writeFlatSpreadsheet(dir / "values.fods", valueTable);
    {
        auto book = sharedOffice().open(dir / "values.fods", OpenMode::ReadOnly);
        book.saveAs(dir / "values.xls");
    }
    for (const char* name : {"values.fods", "values.xls"}) {
        SCOPED_TRACE(name);
        auto book = sharedOffice().open(dir / name, OpenMode::ReadOnly);
        const auto sheet = book.sheet(0);
        EXPECT_EQ(sheet.name(), "Лист1");
        EXPECT_EQ(sheet.usedRange(), cellRange("A1:D3"));
        EXPECT_EQ(sheet.texts(cellRange("A1:D3")), expectedTexts);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                EXPECT_EQ(sheet.text(r, c), expectedTexts[r - 1][c - 1]) << cellName({r, c});
        EXPECT_EQ(sheet.text("D3"), "  ВСЕГО  ");
        // Beyond the used part every cell is empty.
        EXPECT_EQ(sheet.texts(cellRange("E4:F5")), (std::vector<std::vector<std::string>>(2, {"", ""})));
    }
}

TEST(Reading, SheetsByIndexNameAndTheActiveOne)
{
    TempDir dir;
    // The string closes the table it is placed in and opens a second one, whose end the helper's
    // own closing tag supplies.
    writeFlatSpreadsheet(dir / "sheets.fods", R"(<table:table-row><table:table-cell office:value-type="string"><text:p>первый</text:p></table:table-cell></table:table-row>
</table:table><table:table table:name="Второй"><table:table-row><table:table-cell office:value-type="string"><text:p>второй</text:p></table:table-cell></table:table-row>)");
    auto book = sharedOffice().open(dir / "sheets.fods", OpenMode::ReadOnly);
    EXPECT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheet(1).text(1, 1), "второй");
    EXPECT_EQ(book.sheet("Второй").name(), "Второй");
    EXPECT_EQ(book.activeSheet().text(1, 1), "первый");
    // Indexes start at 0, so with two sheets 2 is the first one out of range.
    EXPECT_THROW(book.sheet(2), OfficeError);
    EXPECT_THROW(book.sheet("Третий"), OfficeError);
    EXPECT_EQ(book.sheet(1).usedRange(), cellRange("A1:A1"));
    // A new workbook has a sheet but no used cells; nullopt tells that apart from a sheet where A1
    // is used.
    EXPECT_EQ(sharedOffice().create().sheet(0).usedRange(), std::nullopt);
}

// The main window's preview shows the first sheet from A1 on.
TEST(Reading, PreviewGridOfTheFirstSheet)
{
    TempDir dir;
    {
        auto book = sharedOffice().create();
        book.sheet(0).setValue(2, 2, "Реестр");
        book.sheet(0).setValue(3, 3, "25");
        book.saveAs(dir / "preview.xls");
        // The same workbook emptied and saved under a second name: it still has a sheet but must
        // give a grid with no rows.
        book.sheet(0).clear(cellRange("A1:C3"));
        book.saveAs(dir / "empty.xls");
    }
    // B2 and C3 are the filled cells; the grid still begins at A1, so the empty first row and
    // column are kept and it is 3 x 3.
    EXPECT_EQ(workbookPreview(sharedOffice(), dir / "preview.xls"),
              (std::vector<std::vector<std::string>>{{"", "", ""}, {"", "Реестр", ""}, {"", "", "25"}}));
    EXPECT_TRUE(workbookPreview(sharedOffice(), dir / "empty.xls").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / ".~lock.preview.xls#"));
}

TEST(Reading, LargeRangesAreReadInBlocks)
{
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    // 3 columns x 30000 rows go in more than one call.
    sheet.setNumber(1, 1, 1);
    sheet.setText(30000, 3, "конец");
    const auto texts = sheet.texts(cellRange("A1:C30000"));
    // Stops the test here if rows are missing, since the lines below index up to 29999.
    ASSERT_EQ(texts.size(), 30000u);
    EXPECT_EQ(texts[0][0], "1");
    EXPECT_EQ(texts[29999][2], "конец");
    // B22001 lies in the long empty stretch between the two filled cells; such cells must come as
    // empty strings, not be left out.
    EXPECT_EQ(texts[22000][1], "");
}

} // namespace
