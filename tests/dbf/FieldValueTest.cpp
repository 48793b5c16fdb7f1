// How values are written into and read from the bytes of a field.
#include "platform/dbf/Table.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin;
using namespace quorin::dbf;

namespace {

// One write into a new record. The expected bytes are the whole field, padding included, so
// alignment is checked along with the digits.
struct NumberCase {
    const char* field;
    double value;
    const char* bytes; // nullptr: does not fit
};

TEST(FieldValueNumbers, WrittenRoundedAndRightAligned)
{
    quorin::test::TempDir dir;
    Table table = Table::create(dir / "n.dbf",
                                {{"N52", FieldType::Numeric, 5, 2}, {"N30", FieldType::Numeric, 3, 0},
                                 {"F83", FieldType::Float, 8, 3}},
                                CodePage::Cp1251);
    // N52 has five bytes, one taken by the point and two by decimals, so -1.50 fills it and
    // 100.00, at six, does not fit. The sign takes a byte as well: -99 fills N30 and -100 is
    // refused.
    const std::vector<NumberCase> cases = {
        {"N52", 2.675, " 2.68"},  // the decimal the caller meant, not the binary 2.67499...
        {"N52", 1.005, " 1.01"},
        {"N52", -0.004, " 0.00"}, // no "-0.00"
        {"N52", -1.5, "-1.50"},
        {"N52", 0.5, " 0.50"},
        {"N52", 99.995, nullptr}, // rounds up to 100.00, which is too wide
        {"N52", 100, nullptr},
        {"N30", 7, "  7"},
        {"N30", 2.5, "  3"},
        {"N30", -99, "-99"},
        {"N30", -100, nullptr},
        {"N30", NAN, nullptr},
        {"F83", 1e-7, "   0.000"},
        {"F83", 1234.5678, "1234.568"},
    };
    for (const NumberCase& c : cases) {
        Record r = table.newRecord();
        const std::string before = r.rawBytes(c.field);
        if (c.bytes) {
            r.setNumber(c.field, c.value);
            EXPECT_EQ(r.rawBytes(c.field), c.bytes) << c.field << " " << c.value;
        } else {
            // A refused value must leave the field's bytes as they were, so that a caller who
            // catches the error does not hold a half-written number.
            EXPECT_THROW(r.setNumber(c.field, c.value), DbfError) << c.field << " " << c.value;
            EXPECT_EQ(r.rawBytes(c.field), before);
        }
    }
    // An integer takes on the decimals of its field: 12 becomes 12.00 and fills all five bytes,
    // while 1000 has one digit too many for N30.
    Record r = table.newRecord();
    r.setInteger("N52", 12);
    EXPECT_EQ(r.rawBytes("N52"), "12.00");
    EXPECT_THROW(r.setInteger("N30", 1000), DbfError);
}

TEST(FieldValueNumbers, ReadFromWhatOtherWritersLeave)
{
    quorin::test::TempDir dir;
    const auto file = dir / "n.dbf";
    // Each text is exactly the eight bytes of V. A shorter one would shift the digits of BIG
    // appended below into V.
    const std::vector<std::string> raw = {"   12.50", "    -.5 ", "      +3", "    12.5",
                                          "    13.5", "     -42", "        ", "1.5e+002"};
    std::vector<std::string> records;
    for (const auto& v : raw)
        records.push_back(v + "123456789012345678");
    quorin::test::writeFile(file, dbftest::rawDbf({{"V", 'N', 8, 2}, {"BIG", 'N', 18}}, records));
    const Table table = Table::open(file);
    EXPECT_EQ(table.record(0).number("V"), 12.5);
    // The text of a number loses its padding but keeps the digits as stored, here the last zero of
    // 12.50.
    EXPECT_EQ(table.record(0).text("V"), "12.50");
    EXPECT_EQ(table.record(1).number("V"), -0.5);
    EXPECT_EQ(table.record(2).integer("V"), 3);
    // Reading differs from writing on ties: 12.5 read as an integer gives 12, while 2.5 written
    // into N30 above gives 3.
    EXPECT_EQ(table.record(3).integer("V"), 12); // a tie goes to the even number
    EXPECT_EQ(table.record(4).integer("V"), 14);
    EXPECT_EQ(table.record(5).integer("V"), -42);
    EXPECT_EQ(table.record(6).number("V"), std::nullopt);
    // The exponent form is an error, not 150.
    EXPECT_THROW(table.record(7).number("V"), DbfError);
    EXPECT_EQ(table.record(0).integer("BIG"), 123456789012345678); // beyond a double's exact range
}

TEST(FieldValueTexts, TooLongTextIsRefusedAndLeadingBlanksKept)
{
    quorin::test::TempDir dir;
    Table table = Table::create(dir / "t.dbf", {{"NAME", FieldType::Character, 6, 0}}, CodePage::Cp1251);
    Record r = table.newRecord();
    // The limit counts bytes in the table's code page: two blanks and four Cyrillic letters fill
    // the six bytes exactly, though the same text takes ten in UTF-8.
    r.setText("NAME", "  Яков");
    EXPECT_EQ(r.text("NAME"), "  Яков");
    EXPECT_THROW(r.setText("NAME", "Яковлев"), DbfError); // 7 letters: one byte each in the file
    EXPECT_EQ(r.text("NAME"), "  Яков");
    EXPECT_THROW(r.setText("NONAME", "x"), DbfError);
    r.clear("NAME");
    EXPECT_TRUE(r.isEmpty("NAME"));
}

TEST(FieldValueDates, EmptyAndZeroDatesAreNoDate)
{
    quorin::test::TempDir dir;
    const auto file = dir / "d.dbf";
    // Each record is eight bytes of date and one of flag. Zeros in the date and ? in the flag must
    // read as no value, and lower-case y and n as true and false.
    quorin::test::writeFile(file, dbftest::rawDbf({{"DR", 'D', 8}, {"FLAG", 'L', 1}},
                                                            {"00000000?", "20000229y", "        n"}));
    const Table table = Table::open(file);
    EXPECT_TRUE(table.record(0).isEmpty("DR"));
    EXPECT_EQ(table.record(0).date("DR"), std::nullopt);
    EXPECT_EQ(table.record(0).logical("FLAG"), std::nullopt);
    EXPECT_EQ(table.record(1).date("DR"), DateTime::fromDate(2000, 2, 29));
    EXPECT_EQ(table.record(1).logical("FLAG"), true);
    EXPECT_EQ(table.record(2).logical("FLAG"), false);

    Record r = table.newRecord();
    // The time of day is dropped without rounding: one minute before midnight still stores
    // 20241231.
    r.setDate("DR", DateTime::fromDateTime(2024, 12, 31, 23, 59, 0));
    r.setLogical("FLAG", false);
    EXPECT_EQ(r.rawBytes("DR") + r.rawBytes("FLAG"), "20241231F");
    // nullopt over a stored value must empty the field again, not leave the earlier date and flag
    // in place.
    r.setDate("DR", std::nullopt);
    r.setLogical("FLAG", std::nullopt);
    EXPECT_TRUE(r.isEmpty("DR"));
    EXPECT_TRUE(r.isEmpty("FLAG"));
}

} // namespace
