/*
 * Checks what ends up on disk when workbooks are written: values, borders and cell formats in
 * .xls, saving in place in .xlsx, PDF export, and saves that must fail. Several tests fill a
 * workbook through the shared office in an inner scope, let the scope end so the file is released,
 * and then read the file back. The .xls results are read by xlrd as well, because the office
 * reading its own output could hide a mistake made both ways.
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

// A register template as an installation keeps it: headings above a table in
// rows 16 and 17, a bold caption.
void makeRegisterTemplate(const fs::path& path)
{
    // The workbook is a local and ends with this function, so the caller gets a finished file that
    // no open workbook holds.
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    sheet.setText(15, 1, "Наименование");
    sheet.setText(15, 9, "Сумма");
    sheet.setBold(cellRange("A15:I15"));
    book.saveAs(path);
}

// What the budget run writes into its summary register, read back by the
// office and by xlrd.
TEST(Writing, FilledXlsTemplateKeepsValuesAndBordersForAnotherReader)
{
    TempDir temp;
    // Registry folders have Russian names, blanks and the odd "#".
    const fs::path dir = temp / "Бюджет 03_2015 #1";
    // In a file URL a bare # would end the path and blanks are not allowed, so a name like this is
    // where a path handed over unescaped would fail.
    fs::create_directory(dir);
    makeRegisterTemplate(dir / "sfakt.xls");
    // Taken before the template is opened, for the comparison after the filled copy is saved.
    const auto templateBytes = quorin::test::readFile(dir / "sfakt.xls");
    {
        auto book = sharedOffice().openAsTemplate(dir / "sfakt.xls");
        EXPECT_TRUE(book.path().empty());
        EXPECT_THROW(book.save(), OfficeError); // untitled: only a save under a name
        auto sheet = book.activeSheet();
        sheet.setValue(1, 1, "Сводный реестр № _____ от  ___________");
        sheet.setValue(5, 2, "40102810345370000021 ОТДЕЛЕНИЕ БАНКА");
        // Twenty digits are more than a double holds exactly, and the code below starts with a
        // zero that a number would drop; both must stay texts.
        sheet.setValue(6, 2, "40102810345370000021");
        sheet.setValue(7, 2, "044525225");
        sheet.setValue(16, 1, "Оказанная медицинская помощь с 01.03.2015 по 31.03.2015");
        sheet.setValue(16, 3, "25");
        sheet.setNumber(16, 5, 18);
        sheet.setValue(16, 9, "10000.5");
        sheet.setValue(17, 1, "ВСЕГО");
        sheet.setValue(17, 3, "25");
        sheet.setValue(17, 9, "10000.5");
        // Text that looks like a formula is kept as written: the reader below expects =1+2 and not
        // 3.
        sheet.setValue(19, 1, "=1+2");
        setRangeBorders(sheet, "A16", "I17");
        book.saveAs(dir / "Sfakt1.xls");
        EXPECT_EQ(book.path(), dir / "Sfakt1.xls");
    }
    EXPECT_EQ(quorin::test::readFile(dir / "sfakt.xls"), templateBytes) << "the template itself is left alone";
    EXPECT_FALSE(fs::exists(dir / ".~lock.Sfakt1.xls#"));

    const auto xls = readXlsIndependently(dir / "Sfakt1.xls");
    EXPECT_EQ(xls.cell("A1").value, "Сводный реестр № _____ от  ___________");
    EXPECT_EQ(xls.cell("B6").value, "40102810345370000021");
    EXPECT_EQ(xls.cell("B7").value, "044525225");
    EXPECT_EQ(xls.cell("C16").value, "25");
    EXPECT_EQ(xls.cell("E16").value, "18");
    EXPECT_EQ(xls.cell("I16").value, "10000.5");
    EXPECT_EQ(xls.cell("A17").value, "ВСЕГО");
    EXPECT_EQ(xls.cell("A19").value, "=1+2");
    EXPECT_EQ(xls.cell("A15").value, "Наименование");
    EXPECT_TRUE(xls.cell("I15").bold);
    // Two rows of nine columns: all 18 cells need four thin lines (1), the inside ones included.
    for (int row = 16; row <= 17; ++row)
        for (int column = 1; column <= 9; ++column) {
            const auto name = cellName({row, column});
            const auto cell = xls.cell(name);
            EXPECT_EQ(cell.left, 1) << name;
            EXPECT_EQ(cell.top, 1) << name;
            EXPECT_EQ(cell.bottom, 1) << name;
            EXPECT_EQ(cell.right, 1) << name;
        }
    // These cells touch the frame from above, below and the right. Styles are 0 or more, so a sum
    // of 0 means each of the three is 0.
    EXPECT_EQ(xls.cell("A15").bottom + xls.cell("A18").top + xls.cell("J16").left, 0) << "no line outside the table";

    // Numbers went in as numbers, codes as texts: the office reads them back
    // as written, and a sum over the numbers works.
    auto book = sharedOffice().open(dir / "Sfakt1.xls");
    auto sheet = book.sheet(0);
    EXPECT_EQ(sheet.texts(cellRange("B6:B7")), (std::vector<std::vector<std::string>>{{"40102810345370000021"},
                                                                                       {"044525225"}}));
    EXPECT_EQ(sheet.text("I17"), "10000.5");
    EXPECT_EQ(sheet.border(16, 1, BorderEdge::Left).weight, BorderWeight::Thin);
    EXPECT_EQ(sheet.border(17, 9, BorderEdge::Bottom).weight, BorderWeight::Thin);
    EXPECT_EQ(sheet.border(16, 5, BorderEdge::Bottom).weight, BorderWeight::Thin) << "inside line";
    // The line between rows 15 and 16 belongs to A16 and is not reported on A15, the same as in
    // the xlrd check above.
    EXPECT_EQ(sheet.border(15, 1, BorderEdge::Bottom).weight, BorderWeight::None);

    // An .xlt template (the joint act's) opens as an untitled copy the same way.
    fs::copy_file(dir / "sfakt.xls", dir / "act.xlt");
    auto act = sharedOffice().openAsTemplate(dir / "act.xlt");
    EXPECT_TRUE(act.path().empty());
    EXPECT_EQ(act.activeSheet().text("A15"), "Наименование");
}

// The joint act builds table heads: merged, bold, wrapped and centred cells
// inside a frame drawn with setCellsBorders; a frame one row deep has no
// inside lines and is still drawn.
TEST(Writing, TableHeadFormatsReachTheXlsFile)
{
    TempDir dir;
    {
        auto book = sharedOffice().create();
        auto sheet = book.sheet(0);
        sheet.setValue(5, 1, "Наименование СМО");
        sheet.setValue(5, 3, "За счет терр. прогр.");
        sheet.merge(cellRange("A5:B5"));
        sheet.setWrapped(cellRange("A5:F5"));
        sheet.centreHorizontally(cellRange("A5:F5"));
        sheet.centreVertically(cellRange("A5:F5"));
        sheet.setBold(cellRange("A3:A3"));
        sheet.setValue(3, 1, "ЛПУ: Больница");
        // The arguments are first row, first column, last row, last column, so this is A5:F5 and
        // the later call is D8 alone.
        setCellsBorders(sheet, 5, 1, 5, 6);
        sheet.setValue(8, 4, "одна ячейка");
        setCellsBorders(sheet, 8, 4, 8, 4);
        EXPECT_TRUE(sheet.isBold(3, 1));
        EXPECT_FALSE(sheet.isBold(5, 3));
        book.saveAs(dir / "act.xls");
    }
    const auto xls = readXlsIndependently(dir / "act.xls");
    EXPECT_EQ(xls.merged, std::vector<std::string>{"A5:B5"});
    const auto head = xls.cell("C5");
    EXPECT_TRUE(head.wrapped);
    EXPECT_TRUE(head.centredHorizontally);
    EXPECT_TRUE(head.centredVertically);
    EXPECT_TRUE(xls.cell("A3").bold);
    EXPECT_EQ(xls.cell("A5").left, 1);
    // C5 is inside the frame, so its left line shows that lines between columns are drawn even in
    // a frame one row deep.
    EXPECT_EQ(xls.cell("C5").left, 1);
    EXPECT_EQ(xls.cell("F5").right, 1);
    EXPECT_EQ(xls.cell("F5").top + xls.cell("F5").bottom, 2);
    const auto single = xls.cell("D8");
    EXPECT_EQ(single.left + single.top + single.bottom + single.right, 4);
}

TEST(Writing, SaveInPlaceXlsxAndPdf)
{
    TempDir dir;
    {
        auto book = sharedOffice().create();
        book.sheet(0).setValue(1, 1, "Итого:");
        // A decimal string becomes a number, so the trailing zero is gone when the file is read
        // back: 1234.50 comes as 1234.5.
        book.sheet(0).setValue(1, 2, "1234.50");
        book.saveAs(dir / "profils.xlsx");
        book.exportPdf(dir / "profils.pdf");
        // The ending chooses the format, and .txt is not one a workbook is saved in.
        EXPECT_THROW(book.saveAs(dir / "profils.txt"), OfficeError);
    }
    EXPECT_EQ(quorin::test::readFile(dir / "profils.pdf").substr(0, 5), "%PDF-");
    {
        auto book = sharedOffice().open(dir / "profils.xlsx");
        EXPECT_EQ(book.sheet(0).text(1, 2), "1234.5");
        book.sheet(0).setValue(1, 2, "99");
        book.save();
    }
    auto book = sharedOffice().open(dir / "profils.xlsx", OpenMode::ReadOnly);
    EXPECT_EQ(book.sheet(0).text(1, 2), "99");
    // A read-only workbook can still be changed in memory; the refusal comes at save.
    book.sheet(0).setValue(1, 2, "1");
    EXPECT_THROW(book.save(), OfficeError) << "opened read-only";
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A save that cannot happen leaves what was there and no temporary file.
TEST(Writing, FailedSaveLeavesNoHalfFile)
{
    TempDir dir;
    // A filled folder under the target's name blocks the save whatever rights the test runs with,
    // which a write-protected file would not do for root.
    fs::create_directory(dir / "taken.xls");
    quorin::test::writeFile(dir / "taken.xls" / "inside", "kept");
    auto book = sharedOffice().create();
    book.sheet(0).setValue(1, 1, "new");
    EXPECT_THROW(book.saveAs(dir / "missing-folder" / "new.xls"), OfficeError);
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
    EXPECT_THROW(book.saveAs(dir / "taken.xls"), OfficeError);
    EXPECT_EQ(quorin::test::readFile(dir / "taken.xls" / "inside"), "kept");
    // The whole folder is listed, so a leftover shows under whatever name it was given.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"taken.xls"});
}

} // namespace
