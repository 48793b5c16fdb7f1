// Changing tables: update in place, append, delete marks and packing.
#include "platform/dbf/PackDbf.h"
#include "platform/dbf/Table.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <shapefil.h>

using namespace quorin;
using namespace quorin::dbf;

namespace {

// With the deletion mark in front a record takes 1 + 5 + 12 + 8 = 26 bytes; the in-place test
// computes its offsets from these widths.
const std::vector<FieldDef> structure = {
    {"ID", FieldType::Numeric, 5, 0},
    {"FAMILY", FieldType::Character, 12, 0},
    {"IN_STAC", FieldType::Date, 8, 0},
};

// A table of `count` records with ID 1..count and a family name per record.
std::filesystem::path makeTable(const std::filesystem::path& file, int count, CodePage codePage = CodePage::Cp866)
{
    Table table = Table::create(file, structure, codePage);
    for (int id = 1; id <= count; ++id) {
        Record r = table.newRecord();
        r.setInteger("ID", id);
        r.setText("FAMILY", "Фамилия" + std::to_string(id));
        // The ID doubles as the day of March, so count must not exceed 31.
        r.setDate("IN_STAC", DateTime::fromDate(2024, 3, id));
        table.append(r);
    }
    return file;
}

// Gives the IDs in file order, deleted records included. The value is dereferenced unchecked, so
// every record must have its ID filled.
std::vector<std::int64_t> ids(const Table& table)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < table.recordCount(); ++i)
        out.push_back(*table.record(i).integer("ID"));
    return out;
}

// Directory order is unspecified, so the result can be compared as it stands only where a single
// file is expected.
std::vector<std::filesystem::path> folderContents(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename());
    return out;
}

TEST(TableWrite, UpdateChangesOneFieldOfOneRecordInPlace)
{
    test::TempDir dir;
    const auto file = makeTable(dir / "mtl.dbf", 3);
    const std::string before = test::readFile(file);
    {
        Table table = Table::open(file, {Access::ReadWrite});
        Record r = table.record(1);
        // Six letters replace the eight characters of Фамилия2, so the rest of the field has to be
        // blanked too, or я2 would trail the new name.
        r.setText("FAMILY", "Ёжиков");
        table.update(r);
    }
    const std::string after = test::readFile(file);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            changed.push_back(i);
    // Only the field's bytes and, possibly, the date of the last update.
    const std::size_t header = before.size() - 1 - 3 * 26; // records of 26 bytes, then the end mark
    // Skips record 0, then the deletion mark and the ID of record 1. With the usual dBase header
    // of 32 + 3 * 32 + 1 = 129 bytes the field spans bytes 161 to 172.
    const std::size_t fieldStart = header + 26 + 1 + 5;
    for (std::size_t i : changed)
        EXPECT_TRUE((i >= 1 && i <= 3) || (i >= fieldStart && i < fieldStart + 12)) << i;
    const Table table = Table::open(file);
    EXPECT_EQ(table.record(1).text("FAMILY"), "Ёжиков");
    EXPECT_EQ(table.record(0).text("FAMILY"), "Фамилия1");
    EXPECT_EQ(table.record(2).text("FAMILY"), "Фамилия3");
}

TEST(TableWrite, AppendKeepsEarlierRecordsAndTheCount)
{
    test::TempDir dir;
    const auto file = makeTable(dir / "mtl.dbf", 2);
    {
        Table table = Table::open(file, {Access::ReadWrite});
        Record r = table.newRecord();
        r.setInteger("ID", 42);
        // append returns the new record's zero-based position, here the former record count.
        EXPECT_EQ(table.append(r), 2u);
    }
    const Table table = Table::open(file);
    EXPECT_EQ(ids(table), (std::vector<std::int64_t>{1, 2, 42}));
    // The new record takes the place of the old end mark, and a fresh mark has to close the file.
    EXPECT_EQ(test::readFile(file).back(), '\x1A');
}

TEST(TableWrite, ReadOnlyTableRefusesWrites)
{
    test::TempDir dir;
    const auto file = makeTable(dir / "mtl.dbf", 1);
    const std::string before = test::readFile(file);
    Table table = Table::open(file);
    EXPECT_THROW(table.update(table.record(0)), DbfError);
    EXPECT_THROW(table.append(table.newRecord()), DbfError);
    EXPECT_THROW(table.markDeleted(0), DbfError);
    EXPECT_THROW(table.pack(), DbfError);
    // Byte equality covers the header too: a refused write may not even touch the date of the last
    // update.
    EXPECT_EQ(test::readFile(file), before);
}

TEST(TableWrite, RecordOfAnotherTableIsRefused)
{
    test::TempDir dir;
    Table a = Table::open(makeTable(dir / "a.dbf", 1), {Access::ReadWrite});
    Table b = Table::open(makeTable(dir / "b.dbf", 1), {Access::ReadWrite});
    // Both tables have the same structure and a record 0, so the record's origin is the only
    // ground left for refusal.
    EXPECT_THROW(a.update(0, b.record(0)), DbfError);
}

TEST(TableWrite, PackRemovesDeletedRecordsAndKeepsTheRest)
{
    test::TempDir dir;
    const auto file = makeTable(dir / "operat.dbf", 5);
    {
        Table table = Table::open(file, {Access::ReadWrite});
        // Positions count from 0 and IDs from 1: the marks on positions 1 and 3 take out IDs 2 and
        // 4.
        table.markDeleted(1);
        table.markDeleted(3);
        table.markDeleted(4);
        table.markDeleted(4, false); // undeleted again: kept
        EXPECT_TRUE(table.record(1).deleted());
        EXPECT_FALSE(table.record(4).deleted());
        EXPECT_EQ(table.recordCount(), 5u); // deleted records stay visible until the pack
        table.pack();
        // The open table must already follow the packed file, without being reopened.
        EXPECT_EQ(ids(table), (std::vector<std::int64_t>{1, 3, 5}));
    }
    const Table table = Table::open(file);
    ASSERT_EQ(ids(table), (std::vector<std::int64_t>{1, 3, 5}));
    for (std::size_t i = 0; i < 3; ++i) {
        const Record r = table.record(i);
        const auto id = *r.integer("ID");
        EXPECT_FALSE(r.deleted());
        EXPECT_EQ(r.text("FAMILY"), "Фамилия" + std::to_string(id));
        EXPECT_EQ(r.date("IN_STAC"), DateTime::fromDate(2024, 3, static_cast<int>(id)));
    }
    EXPECT_EQ(folderContents(dir.path()), std::vector<std::filesystem::path>{"operat.dbf"}); // no temporary left

    DBFHandle h = DBFOpen(file.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 3);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 2, 0), 5);
    DBFClose(h);
}

TEST(TableWrite, RewriteReplacesTheFileWithTheChangedRecords)
{
    test::TempDir dir;
    const auto file = makeTable(dir / "stacion.dbf", 3);
    {
        Table table = Table::open(file, {Access::ReadWrite});
        table.markDeleted(0);
        Record second = table.record(1);
        second.setText("FAMILY", "Новая");
        Record third = table.record(2);
        third.setInteger("ID", 30);
        // Each record carries its own position, so a partial list is enough; record 0, marked but
        // not passed, stays in the count.
        table.rewrite({second, third});
        EXPECT_EQ(ids(table), (std::vector<std::int64_t>{1, 2, 30}));
        // A record that is not one of the table's own places is refused.
        EXPECT_THROW(table.rewrite({table.newRecord()}), DbfError);
    }
    EXPECT_EQ(folderContents(dir.path()), std::vector<std::filesystem::path>{"stacion.dbf"});
    DBFHandle h = DBFOpen(file.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 3);
    EXPECT_TRUE(DBFIsRecordDeleted(h, 0)); // the rest of the file as it was
    EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 0), 2);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 2, 0), 30);
    DBFClose(h);
    EXPECT_EQ(Table::open(file).record(1).text("FAMILY"), "Новая");
}

TEST(TableWrite, RecordsReadBeforeAPackCannotBeWrittenBack)
{
    test::TempDir dir;
    Table table = Table::open(makeTable(dir / "t.dbf", 3), {Access::ReadWrite});
    // After the pack ID 3 sits at position 1 of two records, and the position 2 held by this copy
    // is gone.
    const Record stale = table.record(2);
    table.markDeleted(0);
    table.pack();
    EXPECT_THROW(table.update(stale), DbfError);
}

TEST(PackDbf, FindsTheTableWhateverTheCaseOfItsName)
{
    test::TempDir dir;
    makeTable(dir / "STACION.DBF", 3);
    {
        Table table = Table::openInFolder(dir.path(), "stacion.dbf", {Access::ReadWrite});
        table.markDeleted(0);
    }
    // The table above has gone out of scope by now, before its file is replaced. The name is given
    // without extension and in the other case.
    packDbf(dir.path(), "stacion");
    const Table table = Table::open(dir / "STACION.DBF");
    EXPECT_EQ(ids(table), (std::vector<std::int64_t>{2, 3}));
    // The packed file keeps the upper-case name; a second, lower-case file would show up here.
    EXPECT_EQ(folderContents(dir.path()), std::vector<std::filesystem::path>{"STACION.DBF"});
}

TEST(PackDbf, MissingTableIsAClearError)
{
    test::TempDir dir;
    // EXPECT_THROW would check the type alone; the catch lets the message be searched for the file
    // name, extension included.
    try {
        packDbf(dir.path(), "mtlusl");
        FAIL() << "no error";
    } catch (const DbfError& e) {
        EXPECT_NE(std::string(e.what()).find("mtlusl.dbf"), std::string::npos) << e.what();
    }
}

TEST(TableCreate, RefusesToReplaceAFileAndBadStructures)
{
    test::TempDir dir;
    test::writeFile(dir / "x.dbf", "keep");
    EXPECT_THROW(Table::create(dir / "x.dbf", structure, CodePage::Cp866), DbfError);
    EXPECT_EQ(test::readFile(dir / "x.dbf"), "keep");

    // In order: no fields, a name over dBase's 10 characters, zero length, decimals that leave no
    // digit before the point (5 - 4 - 1 = 0), a date not 8 wide, a memo field, names equal but for
    // case, and a name starting with a digit.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {{"TOO_LONG_NAME", FieldType::Character, 5, 0}},
        {{"ID", FieldType::Character, 0, 0}},
        {{"ID", FieldType::Numeric, 5, 4}},
        {{"ID", FieldType::Date, 10, 0}},
        {{"ID", FieldType::Memo, 10, 0}},
        {{"ID", FieldType::Numeric, 5, 0}, {"id", FieldType::Numeric, 5, 0}},
        {{"1D", FieldType::Numeric, 5, 0}},
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_THROW(Table::create(dir / "new.dbf", bad[i], CodePage::Cp866), DbfError) << i;
        // A refusal must come before the file is created. A leftover would also make the next
        // round throw for the existing file and hide whether its structure is checked.
        EXPECT_FALSE(std::filesystem::exists(dir / "new.dbf")) << i;
    }
}

} // namespace
