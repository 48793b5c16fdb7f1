// Local SQL over a folder of dBase tables: what the copies hold, how the
// statements name them, and what a bad table does.
#include "platform/db/DbError.h"
#include "platform/dbf/LocalSql.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::dbf;
using dbftest::rawDbf;

namespace {

const std::vector<FieldDef> caseFields = {
    {"ID", FieldType::Numeric, 6, 0},    {"FAMILY", FieldType::Character, 20, 0},
    {"COST", FieldType::Numeric, 10, 2}, {"KF", FieldType::Float, 8, 3},
    {"IN_STAC", FieldType::Date, 8, 0},  {"POL_OBL", FieldType::Character, 4, 0},
    {"REPEAT", FieldType::Logical, 1, 0},
};

// stacion.dbf written under an upper-case name: a full record, a record of
// blanks, a deleted record.
void writeCases(const std::filesystem::path& folder)
{
    Table table = Table::create(folder / "STACION.DBF", caseFields, CodePage::Cp866);
    Record r = table.newRecord();
    r.setInteger("ID", 1);
    r.setText("FAMILY", "  Ёлкина");
    r.setNumber("COST", 1234.5);
    r.setNumber("KF", 0.125);
    r.setDate("IN_STAC", DateTime::fromDate(2024, 3, 1));
    r.setText("POL_OBL", "1137");
    r.setLogical("REPEAT", true);
    table.append(r);
    Record blank = table.newRecord();
    blank.setInteger("ID", 2);
    table.append(blank);
    Record gone = table.newRecord();
    gone.setInteger("ID", 3);
    gone.setDeleted(true);
    table.append(gone);
}

TEST(LocalSql, FieldsBecomeTypedColumnsBlanksNullAndDeletedRecordsAreLeftOut)
{
    test::TempDir dir;
    writeCases(dir.path());
    LocalSql package(dir.path(), {"stacion.dbf"});
    EXPECT_TRUE(package.hasTable("Stacion.DBF"));
    EXPECT_TRUE(package.hasTable("stacion"));

    const auto rows = package.statement("select * from Stacion.dbf order by id", "Чтение").all();
    ASSERT_EQ(rows.size(), 2u);
    const db::Row& full = rows[0];
    EXPECT_EQ(full["ID"], db::Value(1));
    EXPECT_EQ(full["family"], db::Value("  Ёлкина")); // leading blanks stay, trailing ones go
    EXPECT_EQ(full["COST"], db::Value(1234.5));
    EXPECT_EQ(full["KF"], db::Value(0.125));
    EXPECT_EQ(full["IN_STAC"], db::Value(DateTime::fromDate(2024, 3, 1)));
    EXPECT_EQ(full["POL_OBL"], db::Value("1137"));
    EXPECT_EQ(full["REPEAT"], db::Value(true));
    for (const char* name : {"FAMILY", "COST", "KF", "IN_STAC", "POL_OBL", "REPEAT"})
        EXPECT_TRUE(rows[1][name].isNull()) << name;

    // Numbers compare with numbers, texts with texts, dates with bound dates;
    // NULL meets neither branch of a condition.
    auto q = package.statement("select count(*) from stacion.dbf where (cost > 1000 and pol_obl = 1137 and "
                               "in_stac >= :d) or (repeat <> 1)",
                               "Отбор");
    q.set("d", DateTime::fromDate(2024, 3, 1));
    EXPECT_EQ(q.scalar().toInt(), 1);

    // Each row keeps its record's place in the file, deleted records counted.
    EXPECT_EQ(rows[0][LocalSql::recordNumberColumn], db::Value(0));
    EXPECT_EQ(rows[1][LocalSql::recordNumberColumn], db::Value(1));
}

// What each kind of field becomes in its column, byte for byte and with its
// SQLite type, in both code pages: every later statement over a package reads
// these values.
TEST(LocalSql, EachFieldTypeFilledAndBlankKeepsItsStoredValue)
{
    test::TempDir dir;
    const std::vector<dbftest::RawField> fields = {{"ID", 'N', 3},     {"NAME", 'C', 8}, {"SUM", 'N', 7, 2},
                                                   {"KF", 'F', 6, 3}, {"DZ", 'D', 8},   {"OK", 'L', 1},
                                                   {"NOTE", 'M', 10}};
    struct CodePageCase {
        std::uint8_t driver;
        std::string yo, zhe; // "Ё" and "ж" in the code page
    };
    const CodePageCase codePages[] = {{0xC9, "\xA8", "\xE6"}, {0x65, "\xF0", "\xA6"}};
    for (const auto& cp : codePages) {
        const std::vector<std::string> records = {
            "  7 " + cp.yo + cp.zhe + std::string("\0    ", 5) + "  12.50 0.12520240301?        12",
            "  0" + std::string(8, ' ') + std::string(7, ' ') + std::string(6, ' ') + "00000000" + " " +
                std::string(10, ' '),
            "2.5abc        -0.5     2" + std::string(8, ' ') + "t" + std::string(10, ' '),
        };
        test::writeFile(dir / "mtl.dbf", rawDbf(fields, records, cp.driver));
        LocalSql package(dir.path(), {"mtl.dbf"});
        std::vector<std::string> got;
        for (const auto& row : package
                                   .statement("select typeof(id)||':'||quote(id), typeof(name)||':'||quote(name), "
                                              "typeof(sum)||':'||quote(sum), typeof(kf)||':'||quote(kf), "
                                              "typeof(dz)||':'||quote(dz), typeof(ok)||':'||quote(ok), "
                                              "typeof(note)||':'||quote(note) from mtl.dbf order by _recno",
                                              "Значения")
                                   .all())
            for (std::size_t i = 0; i < fields.size(); ++i)
                got.push_back(row.at(i).toText());
        const std::vector<std::string> expected = {
            "integer:7", "text:' Ёж'", "real:12.5", "real:0.125", "text:'2024-03-01'", "null:NULL", "text:'12'",
            "integer:0", "null:NULL", "null:NULL", "null:NULL", "null:NULL", "null:NULL", "null:NULL",
            "integer:2", "text:'abc'", "real:-0.5", "real:2.0", "null:NULL", "integer:1", "null:NULL",
        };
        EXPECT_EQ(got, expected) << "language driver " << int(cp.driver);
    }
}

TEST(LocalSql, StatementsNameTablesByTheirFiles)
{
    test::TempDir dir;
    writeCases(dir.path());
    Table::create(dir / "mtl.dbf", {{"ID", FieldType::Numeric, 6, 0}}, CodePage::Cp1251);
    LocalSql package(dir.path(), {"stacion", "MTL.dbf", "parents.dbf"});
    EXPECT_FALSE(package.hasTable("parents.dbf"));

    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"select * from stacion.dbf s join MTL.DBF m on m.id=s.id",
         R"(select * from "stacion" s join "mtl" m on m.id=s.id)"},
        {"select 'stacion.dbf' from \"Stacion.dbf\"", R"(select 'stacion.dbf' from "stacion")"},
        {"select x.dbfx from stacion.dbfx -- mtl.dbf\n/* parents.dbf */", // neither a name nor SQL
         "select x.dbfx from stacion.dbfx -- mtl.dbf\n/* parents.dbf */"},
        {"update stacion.dbf s set s.id=(select max(id) from mtl.dbf)",
         R"(update "stacion" s set s.id=(select max(id) from "mtl"))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(package.sql(c.text), c.expected) << c.text;

    EXPECT_EQ(package.statement("select count(*) from stacion.dbf s join mtl.dbf m on m.id = s.id", "Связь")
                  .scalar()
                  .toInt(),
              0);
    // A table the folder does not hold is named in the error.
    try {
        package.statement("select * from parents.dbf", "Родители");
        ADD_FAILURE() << "no error";
    } catch (const DbfError& e) {
        EXPECT_NE(std::string(e.what()).find("parents.dbf"), std::string::npos) << e.what();
    }
}

// A record is found by its number without reading the others: the
// corrections of a package's files change their records one by one.
TEST(LocalSql, ARecordIsFoundByItsNumberAlone)
{
    test::TempDir dir;
    {
        Table table = Table::create(dir / "stacion.dbf", caseFields, CodePage::Cp866);
        for (int id = 1; id <= 40; ++id) {
            Record r = table.newRecord();
            r.setInteger("ID", id);
            r.setDeleted(id == 2);
            table.append(r);
        }
    }
    LocalSql package(dir.path(), {"stacion.dbf"});
    auto update = package.statement("update stacion.dbf set family='Х' where _RECNO=:recno", "Исправление");
    for (int recno = 0; recno < 40; recno += 4)
        update.set("recno", recno).execute();

    // The engine's count of the steps its statements made through whole tables.
    const auto steps = package.statement("select nscan from sqlite_stmt where sql like 'update%'", "Статистика").all();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]["NSCAN"].toInt(), 0);
    const auto changed = package.statement("select id from stacion.dbf where family='Х' order by _RECNO", "Отбор").all();
    ASSERT_EQ(changed.size(), 10u);
    EXPECT_EQ(changed[1]["ID"], db::Value(5)); // the record numbers count the deleted record
}

TEST(LocalSql, AValueThatDoesNotConvertNamesFileRecordAndField)
{
    test::TempDir dir;
    const std::vector<dbftest::RawField> fields = {{"ID", 'N', 3}, {"DZ", 'D', 8}};
    struct Case {
        const char* what;
        std::vector<std::string> records;
        const char* field;
    };
    const Case cases[] = {
        {"a number of letters", {"  120240301", "abc20240301"}, "поле ID"},
        {"a date that does not exist", {"  120240301", "  220240230"}, "поле DZ"},
    };
    for (const Case& c : cases) {
        test::writeFile(dir / "mtl.dbf", rawDbf(fields, c.records));
        try {
            LocalSql package(dir.path(), {"mtl.dbf"});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DbfError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find((dir / "mtl.dbf").string()), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find("запись 2"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.field), std::string::npos) << c.what << ": " << message;
        }
    }
}

} // namespace
