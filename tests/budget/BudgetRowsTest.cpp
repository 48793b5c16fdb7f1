// The case and ward-stay rows of a budget package, read back from STACION
// and MTL: every conversion, the optional columns, the bed profile of the
// discharge's period, and the placeholder stay.
#include "BudgetFixture.h"
#include "budget/BudgetRows.h"
#include "platform/dbf/LocalSql.h"
#include "platform/dbf/Table.h"

using namespace quorin;
using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

dbf::FieldDef field(const char* name, dbf::FieldType type, int length)
{
    return {name, type, length, 0};
}

// Writes every case of the folder's package with its stays (or the
// placeholder) into registry 1, case ids from 101 in file order, committed.
void writeRows(BudgetFixture& f, const fs::path& folder)
{
    // Both tables are opened from the folder on disk, so a caller has to write its package there
    // before calling this.
    dbf::LocalSql package(folder, {"stacion.dbf", "mtl.dbf"});
    // The writer is told whether the package's MTL has this column at all, because that decides
    // the placeholder's VIDMTL: the tests expect -1 when the column exists and 0 when it does not.
    const bool vidmtl = dbf::Table::openInFolder(folder, "mtl.dbf").hasField("VIDMTL");
    // One transaction spans the whole package and is committed only after the last row. An
    // exception from the writer skips the commit, and the last test counts on that to find STACION
    // empty.
    db::Transaction tr(*f.dm.ibdb());
    budget::BudgetRowWriter writer(tr, f.request, vidmtl);
    std::int32_t idIll = 100;
    // The order by _RECNO ties the ids to the file: the first row becomes 101, the second 102. The
    // expectations below select by these ids, so another order would check the wrong case.
    for (const db::Row& s : package.statement("select * from stacion.dbf order by _RECNO", "t").all()) {
        ++idIll;
        writer.insertCase(s, idIll, 1);
        // Stays are matched by the package's own ID, not by the id_ill given above, which exists
        // only in the database.
        auto q = package.statement("select * from mtl.dbf where id=:id order by _RECNO", "t");
        q.set("id", s["ID"]);
        const auto stays = q.all();
        // Each stay is given its case's discharge date from STACION, since the bed profile's
        // period is chosen by that date.
        for (const db::Row& m : stays)
            writer.insertStay(m, idIll, 1, s["OUT_STAC"].toDate());
        if (stays.empty())
            writer.insertPlaceholderStay(idIll, 1);
    }
    tr.commit();
}

// One query and the text its first column should give; only the first row is looked at.
struct Expect {
    const char* sql;
    const char* value; // "NULL" for NULL
};

void expectValues(BudgetFixture& f, const std::vector<Expect>& expected)
{
    // The at(0) calls throw when a query finds no row, so a missing row fails the test instead of
    // passing as NULL. An empty text stays distinct from NULL: the placeholder's STAC_DIAG is
    // expected as "", its PR_OMS as "NULL".
    for (const Expect& e : expected) {
        const db::Value v = f.rows(e.sql).at(0).at(0);
        EXPECT_EQ(v.isNull() ? "NULL" : v.toText(), e.value) << e.sql;
    }
}

} // namespace

TEST(BudgetRows, EveryConversionReadBackFromTheDatabase)
{
    BudgetFixture f;
    // Profile 3 has two periods with different OMS values, so reading 5 for the discharge of 20
    // March 2021 shows that the period was compared and not just the profile. Profile 4 ended in
    // 2019 and must give 0.
    f.exec("insert into lst_koiki (tip, oms, datebeg, dateend) values (3, 1, '01.01.2020', '31.12.2020')");
    f.exec("insert into lst_koiki (tip, oms, datebeg, dateend) values (3, 5, '01.01.2021', null)");
    f.exec("insert into lst_koiki (tip, oms, datebeg, dateend) values (4, 7, '01.01.2019', '31.12.2019')");
    auto& stacion = f.package["stacion.dbf"];
    // These optional columns are added before any row is filled. DATE_N and DATE_E belong to the
    // fixture's table already; the next test takes them away.
    for (const char* date : {"DATE_CONS"})
        stacion.addField(field(date, dbf::FieldType::Date, 8));
    for (const char* text : {"CONSENT", "F_PLACEW", "F_OKSM"})
        stacion.addField(field(text, dbf::FieldType::Character, 20));
    for (const char* number : {"F_STREET", "F_NPUNKT", "F_DELEGAT", "F_STATUS", "F_DOCS", "VOV"})
        stacion.addField(field(number, dbf::FieldType::Numeric, 5));

    DbfRow one = localCase(1, march(20));
    one.insert_or_assign("FAMILY", "иванов");
    // Diagnoses are put in capitals and lose a trailing dot but keep an inner one: "k35." becomes
    // K35, while "k35.1" becomes K35.1.
    one.insert_or_assign("NAPR_DIAG", "k35.");
    one.insert_or_assign("PROF_DIAG", "k35.1");
    one.insert_or_assign("STAC_DIAG", "k35");
    one.insert_or_assign("COMP1", "k35.");
    // The series is trimmed, put in capitals and padded on the left to nine characters, so "
    // ав123 " comes back as four spaces and АВ123. The number is padded the same way to 16.
    one.insert_or_assign("SERIA", "  ав123 ");
    one.insert_or_assign("NUMBER", "123456");
    one.insert_or_assign("POLIS", " 14");
    one.insert_or_assign("KOD_MES", "6000000");
    // An empty date of birth is stored as 30.12.1899, the zero day of Delphi dates, and not as
    // NULL.
    one.insert_or_assign("DR", "");
    one.insert_or_assign("ISHOD_LECE", "8");
    // From 17 to 20 March is 3 days, and outcome 8 adds one, giving a KDF of 4. Case two has the
    // same outcome but enters and leaves on 10 March, and stays at 1.
    one.insert_or_assign("IN_STAC", "17.03.2021");
    for (const auto& [name, value] :
         std::map<std::string, std::string>{{"DATE_CONS", "01.03.2021"}, {"CONSENT", "да"}, {"F_PLACEW", "Курган"},
                                            {"F_OKSM", "643"}, {"F_STREET", "12"}, {"F_NPUNKT", "5"},
                                            {"F_DELEGAT", "1"}, {"F_STATUS", "2"}, {"F_DOCS", "9"}, {"VOV", "0"},
                                            {"DATE_N", "02.03.2021"}, {"DATE_E", "03.03.2021"}})
        one.insert_or_assign(name, value);
    DbfRow two = localCase(2, march(10));
    // Twenty digits are cut to the first 16 without an error, unlike a series that is too long,
    // which the last test expects to be refused.
    two.insert_or_assign("NUMBER", "12345678901234567890");
    two.insert_or_assign("POLIS", "");
    two.insert_or_assign("ISHOD_LECE", "8");
    two.insert_or_assign("IN_STAC", "10.03.2021");
    // This case gets no ward stay below, so it is the one that receives the placeholder.
    DbfRow three = localCase(3, march(25));
    stacion.rows = {one, two, three};

    // The stay's diagnoses are not treated alike: COMP1 keeps "k35." as written, while ACCOMP1 and
    // STAC_DIAG are normalised to E11 and I20. Empty fields differ too: RES_LECHEN becomes NULL,
    // KOD_MES becomes 0.
    DbfRow stay = wardStay(1, 1, march(10), march(20));
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"COMP1", "k35."}, {"RES_LECHEN", ""}, {"KOD_MES", ""}, {"REANIM", "5"}, {"MES_ACC1", "12"},
             {"ACCOMP1", "e11."}, {"CURATION", "2"}, {"VIDMTL", "3"}, {"KACH_MES", "1"}, {"STAC_DIAG", "i20."}})
        stay.insert_or_assign(name, value);
    DbfRow other = wardStay(2, 1, march(10), march(10));
    other.insert_or_assign("PROFILE", "4");
    // Profile 9 has no row in LST_KOIKI, and the result is the same 0 as for a profile whose
    // period has ended.
    DbfRow unknown = wardStay(2, 2, march(10), march(10));
    unknown.insert_or_assign("PROFILE", "9");
    f.package["mtl.dbf"].rows = {stay, other, unknown};
    f.package.write(f.folder());
    writeRows(f, f.folder());

    expectValues(f, {
        {"select family from stacion where id_ill=101", "ИВАНОВ"},
        {"select napr_diag from stacion where id_ill=101", "K35"},
        {"select prof_diag from stacion where id_ill=101", "K35.1"},
        {"select stac_diags from stacion where id_ill=101", "K35"},
        {"select comp1 from stacion where id_ill=101", "K35"},
        {"select seria from stacion where id_ill=101", "    АВ123"},
        {"select number from stacion where id_ill=101", "          123456"},
        {"select number from stacion where id_ill=102", "1234567890123456"},
        {"select polis from stacion where id_ill=101", "0"},
        {"select polis from stacion where id_ill=102", "0"},
        {"select polis from stacion where id_ill=103", "2778"},
        {"select kod_mess from stacion where id_ill=101", "6000000"},
        {"select kod_mess from stacion where id_ill=102", "0"},
        {"select dr from stacion where id_ill=101", "30.12.1899"},
        {"select vozrast from stacion where id_ill=102", "60"},
        {"select kdf from stacion where id_ill=101", "4"},  // three nights and the outcome 8
        {"select kdf from stacion where id_ill=102", "1"},  // one day: no extra one
        {"select kdf from stacion where id_ill=103", "10"},
        {"select date_cons from stacion where id_ill=101", "01.03.2021"},
        {"select consent from stacion where id_ill=101", "да"},
        {"select f_docs from stacion where id_ill=101", "9"},
        {"select vov from stacion where id_ill=101", "0"},
        {"select date_e from stacion where id_ill=101", "03.03.2021"},
        {"select comp1 from mtl where id_ill=101", "k35."},
        {"select res_lechen from mtl where id_ill=101", "NULL"},
        {"select kod_mes from mtl where id_ill=101", "0"},
        {"select kod_mes_it from mtl where id_ill=101", "5"},
        {"select reanim from mtl where id_ill=101", "5"},
        {"select mes_acc1 from mtl where id_ill=101", "12"},
        {"select mes_acc2 from mtl where id_ill=101", "0"},
        {"select accomp1 from mtl where id_ill=101", "E11"},
        {"select stac_diag from mtl where id_ill=101", "I20"},
        {"select kuracia from mtl where id_ill=101", "2"},
        {"select kash_mes from mtl where id_ill=101", "1"},
        {"select vidmtl from mtl where id_ill=101", "3"},
        {"select kdguzo from mtl where id_ill=101", "10"},
        {"select pr_oms from mtl where id_ill=101", "5"}, // the period that holds the discharge
        {"select pr_oms from mtl where id_ill=102 and nom_mtl=1", "0"}, // a period that does not
        {"select pr_oms from mtl where id_ill=102 and nom_mtl=2", "0"}, // no such profile
        {"select count(*) from mtl where id_ill=101 and id is not null", "1"},
        {"select vidmtl from mtl where id_ill=103", "-1"}, // the placeholder
        {"select kod_mes from mtl where id_ill=103", "0"},
        {"select startd from mtl where id_ill=103", "30.12.1899"},
        {"select stac_diag from mtl where id_ill=103", ""},
        {"select pr_oms from mtl where id_ill=103", "NULL"},
    });
}

TEST(BudgetRows, APackageWithoutTheOptionalColumnsLeavesThemNullAndItsPlaceholderVidmtl0)
{
    BudgetFixture f;
    for (const char* name : {"DATE_N", "DATE_E"})
        f.package["stacion.dbf"].removeField(name);
    f.package["mtl.dbf"].removeField("VIDMTL");
    f.package["stacion.dbf"].rows = {localCase(1, march(20))};
    f.package.write(f.folder());
    writeRows(f, f.folder());
    const auto row = f.rows("select date_cons, consent, f_placew, f_street, f_npunkt, f_oksm, f_delegat, f_status, "
                            "f_docs, vov, date_n, date_e from stacion where id_ill=101")
                         .at(0);
    // The bound is the number of columns selected above and has to change together with that list.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(row.at(i).isNull()) << i;
    expectValues(f, {{"select vidmtl from mtl where id_ill=101", "0"}, {"select nom_mtl from mtl where id_ill=101", "0"}});
}

TEST(BudgetRows, ASeriesLongerThanNineCharactersIsAnErrorNamingTheCase)
{
    BudgetFixture f;
    DbfRow row = localCase(1, march(20));
    // Trimmed, the series has ten characters, one more than the column's padded width of nine.
    row.insert_or_assign("SERIA", " ABCDEFGHIJ ");
    f.package["stacion.dbf"].rows = {row};
    f.package.write(f.folder());
    try {
        writeRows(f, f.folder());
        ADD_FAILURE() << "a series of 10 characters was written";
    } catch (const std::runtime_error& e) {
        // The message has to carry 1001, which is not the 101 that writeRows gives this case, so
        // that the case can be found in the package.
        EXPECT_NE(std::string(e.what()).find("1001"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ABCDEFGHIJ"), std::string::npos) << e.what();
    }
    EXPECT_EQ(f.count("select count(*) from stacion"), 0);
}
