// Tables written by the module read back equal through the module and through
// shapelib, an independent dBase reader.
#include "platform/dbf/Table.h"
#include "platform/text/Codepage.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <memory>

using namespace quorin;
using namespace quorin::dbf;

namespace {

// Position matters as well as name: the shapelib test addresses these fields by the literal
// indexes 0 to 5, so a field inserted here shifts what it reads. The decimals are just enough for
// the sample values, two for 1234.5 and three for -0.125, so nothing is rounded on the way to the
// file.
const std::vector<FieldDef> structure = {
    {"FAMILY", FieldType::Character, 20, 0},
    {"DR", FieldType::Date, 8, 0},
    {"SUMV", FieldType::Numeric, 12, 2},
    {"KOEF", FieldType::Float, 8, 3},
    {"OPLAT", FieldType::Numeric, 2, 0},
    {"VOV", FieldType::Logical, 1, 0},
};

const std::string family = "Щёголева-Иванова Ъ"; // ё and Ъ sit far apart in both code pages

// Closes the shapelib handle when its unique_ptr goes out of scope, which also covers the early
// return of a failed ASSERT.
struct DbfCloser {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};

// Takes its own copy, because shapelib hands out a pointer into a buffer that its next read
// reuses. An all-blank field comes out as an empty string.
std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class RoundTrip : public ::testing::TestWithParam<CodePage> {
protected:
    std::string fromCodePage(const std::string& bytes) const
    {
        // Whatever is not Cp866 is decoded as Windows-1251, so a third code page in the suite
        // would need its own branch here.
        return GetParam() == CodePage::Cp866 ? text::fromCp866(bytes) : text::fromCp1251(bytes);
    }

    // Two records: one with every field filled, one left blank.
    std::filesystem::path writeTable()
    {
        const auto file = dir / "stacion.dbf";
        Table table = Table::create(file, structure, GetParam());
        Record r = table.newRecord();
        r.setText("FAMILY", family);
        r.setDate("DR", DateTime::fromDate(2024, 2, 29));
        r.setNumber("SUMV", 1234.5);
        r.setNumber("KOEF", -0.125);
        r.setInteger("OPLAT", 7);
        r.setLogical("VOV", true);
        table.append(r);
        table.append(table.newRecord());
        table.close();
        return file;
    }

    // GoogleTest builds a fresh fixture for each test, so stacion.dbf does not exist yet when
    // create, which refuses to replace a file, is called.
    test::TempDir dir;
};

TEST_P(RoundTrip, ReadsBackThroughTheModule)
{
    const auto file = writeTable();
    const std::string bytes = test::readFile(file);
    // Byte 29 of the dBase header is the language driver, from which open learns the code page
    // unaided. Without the cast 0xC9 would compare as a negative number where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), GetParam() == CodePage::Cp866 ? 0x65 : 0xC9);

    Table table = Table::open(file);
    EXPECT_EQ(table.codePage(), GetParam());
    EXPECT_EQ(table.fields(), structure);
    ASSERT_EQ(table.recordCount(), 2u);

    const Record full = table.record(0);
    EXPECT_FALSE(full.deleted());
    EXPECT_EQ(full.text("family"), family);
    EXPECT_EQ(full.date("DR"), DateTime::fromDate(2024, 2, 29));
    // Exact comparison of doubles holds because 1234.5 and -0.125 are both sums of powers of two.
    EXPECT_EQ(full.number("SUMV"), 1234.5);
    EXPECT_EQ(full.text("SUMV"), "1234.50");
    EXPECT_EQ(full.number("KOEF"), -0.125);
    EXPECT_EQ(full.integer("OPLAT"), 7);
    EXPECT_EQ(full.logical("VOV"), true);
    EXPECT_EQ(full.text("DR"), "29.02.2024");
    for (std::size_t i = 0; i < structure.size(); ++i)
        EXPECT_FALSE(full.isEmpty(i)) << structure[i].name;

    const Record blank = table.record(1);
    for (std::size_t i = 0; i < structure.size(); ++i) {
        EXPECT_TRUE(blank.isEmpty(i)) << structure[i].name;
        EXPECT_EQ(blank.text(i), "") << structure[i].name;
    }
    // Typed reads give no value for a blank, so it stays distinct from 0 and false.
    EXPECT_EQ(blank.date("DR"), std::nullopt);
    EXPECT_EQ(blank.number("SUMV"), std::nullopt);
    EXPECT_EQ(blank.integer("OPLAT"), std::nullopt);
    EXPECT_EQ(blank.logical("VOV"), std::nullopt);
}

TEST_P(RoundTrip, ReadsBackThroughShapelib)
{
    const auto file = writeTable();
    std::unique_ptr<DBFInfo, DbfCloser> h(DBFOpen(file.c_str(), "rb"));
    ASSERT_TRUE(h);
    ASSERT_EQ(DBFGetFieldCount(h.get()), static_cast<int>(structure.size()));
    ASSERT_EQ(DBFGetRecordCount(h.get()), 2);
    for (int i = 0; i < DBFGetFieldCount(h.get()); ++i) {
        char name[12] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(h.get(), i, name, &width, &decimals);
        EXPECT_EQ(name, structure[i].name);
        // The enumerators' values are the dBase type letters. The return value of DBFGetFieldInfo
        // would not do, since it classes N and F fields alike by width and decimals.
        EXPECT_EQ(DBFGetNativeFieldType(h.get(), i), static_cast<char>(structure[i].type));
        EXPECT_EQ(width, structure[i].length);
        EXPECT_EQ(decimals, structure[i].decimals);
    }
    EXPECT_EQ(fromCodePage(rtrim(DBFReadStringAttribute(h.get(), 0, 0))), family);
    EXPECT_STREQ(DBFReadStringAttribute(h.get(), 0, 1), "20240229");
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h.get(), 0, 2), 1234.5);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h.get(), 0, 3), -0.125);
    EXPECT_EQ(DBFReadIntegerAttribute(h.get(), 0, 4), 7);
    EXPECT_STREQ(DBFReadLogicalAttribute(h.get(), 0, 5), "T");
    EXPECT_FALSE(DBFIsRecordDeleted(h.get(), 0));
    // Blank, as dBase leaves empty fields (shapelib itself would write a date of
    // zeros and "?" for an empty logical, which it alone counts as null).
    for (int i = 0; i < DBFGetFieldCount(h.get()); ++i)
        EXPECT_EQ(rtrim(DBFReadStringAttribute(h.get(), 1, i)), "") << structure[i].name;
    EXPECT_TRUE(DBFIsAttributeNULL(h.get(), 1, 0));
    EXPECT_TRUE(DBFIsAttributeNULL(h.get(), 1, 2));
}

// The lambda puts the code page into the test names, as in
// CodePages/RoundTrip.ReadsBackThroughTheModule/Cp866, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(CodePages, RoundTrip, ::testing::Values(CodePage::Cp866, CodePage::Cp1251),
                         [](const auto& info) { return info.param == CodePage::Cp866 ? "Cp866" : "Cp1251"; });

TEST(CodePageByte, UnmarkedTableUsesTheCallersCodePage)
{
    test::TempDir dir;
    const auto file = dir / "t.dbf";
    const std::string name866 = text::toCp866("Пётр");
    test::writeFile(file, dbftest::rawDbf({{"NAME", 'C', 4}}, {name866}, 0x00));

    EXPECT_EQ(Table::open(file, {Access::ReadOnly, CodePage::Cp866}).record(0).text("NAME"), "Пётр");
    EXPECT_EQ(Table::open(file).record(0).text("NAME"), text::fromCp1251(name866)); // Windows-1251 by default
    EXPECT_EQ(Table::open(file).languageDriver(), 0);
}

TEST(CodePageByte, MarkedTableIgnoresTheCallersCodePage)
{
    test::TempDir dir;
    const auto file = dir / "t.dbf";
    // The mark 0xC9 says Windows-1251 while the caller says Cp866; reading by the caller's choice
    // would garble the name.
    test::writeFile(file, dbftest::rawDbf({{"NAME", 'C', 4}}, {text::toCp1251("Пётр")}, 0xC9));
    EXPECT_EQ(Table::open(file, {Access::ReadOnly, CodePage::Cp866}).record(0).text("NAME"), "Пётр");
}

TEST(MemoField, ReadsItsBlockNumberAsText)
{
    test::TempDir dir;
    const auto file = dir / "m.dbf";
    // Each row is laid out by width, 3 characters of ID and 10 of NOTE, with the block number
    // right-aligned. No memo file is written beside the table, so opening must not depend on one.
    test::writeFile(file, dbftest::rawDbf({{"ID", 'N', 3}, {"NOTE", 'M', 10}},
                                                    {"  1        12", "  2          "}));
    Table table = Table::open(file);
    EXPECT_EQ(table.fields()[1], (FieldDef{"NOTE", FieldType::Memo, 10, 0}));
    EXPECT_EQ(table.record(0).text("NOTE"), "12");
    EXPECT_TRUE(table.record(1).isEmpty("NOTE"));
}

} // namespace
