// The budget checks' procedures on a test database: SP_PROVERKI_B's flags,
// one changed field per case, and CROSS_OTPUSK's overlapping leaves.
#include "BudgetChecksFixture.h"

#include "common/TextUtils.h"

#include <map>
#include <set>

using namespace quorin;
using namespace quorin::test;

namespace {

using Flags = std::set<std::string>;

// The flags a row raises: "1" in an OSH column, 1 in an ERR column.
Flags raised(const db::Row& row)
{
    // A set makes the comparison independent of column order. Collecting by prefix, not by the
    // names a case expects, means that an extra flag fails the case just as a missing one does.
    Flags flags;
    for (const std::string& column : row.columns()) {
        // OSH columns are read as text and ERR columns as numbers; the fallbacks "" and 0 both
        // count as not raised.
        if (column.starts_with("OSH") && row[column].textOr("") == "1")
            flags.insert(column);
        if (column.starts_with("ERR") && row[column].intOr(0) == 1)
            flags.insert(column);
    }
    return flags;
}

// The caller owns the connection. The tests hold it in a variable declared before their
// transaction, so the transaction is destroyed first.
std::unique_ptr<db::Connection> connectTo(const BudgetFixture& f)
{
    auto c = db::firebirdConnection({f.dbPath.string(), "SYSDBA", "", 1});
    c->connect();
    return c;
}

// Read these days against storeCase: stay 1 runs from the 1st to the 5th of March 2021 and stay 2
// from the 5th to the 9th.
DateTime march21(int day)
{
    return DateTime::fromDate(2021, 3, day);
}

} // namespace

// All cases are stored side by side in one registry and the procedure runs once over them. The
// case at index i gets id i + 1, and its rows are found again by ID_ILL, so a change must not
// disturb the rows of another id.
TEST(BudgetCheckProcedure, ACleanStayRaisesNothingAndEachChangedFieldItsFlag)
{
    using Change = std::function<void(db::Transaction&, int id)>;
    // Wraps one statement as a Change. The text is captured by value because the returned function
    // runs long after the argument is gone.
    const auto sql = [](std::string text) -> Change {
        return [text](db::Transaction& tr, int id) {
            if (!text.empty())
                storeSql(tr, text, id);
        };
    };
    // The outer list of flags has one entry per returned row: {{}} expects one stay without flags,
    // {{}, {}} two such stays. A missing or additional row therefore fails the case as well.
    struct Case {
        const char* name;
        int stays;
        Change change;
        std::vector<Flags> flags; // per stay, in NOM_MTL order
    };
    // One changed field may raise several flags: RES_LECHEN 7 is flagged itself (OSH5) and also
    // differs from the card's 1 (OSH34). Limits come from the stored rows: 5 intensive days exceed
    // the 3 of IT1, and a leave from the 4th to the 6th passes the stay's end on the 5th. Moving
    // the second stay's start from the 5th to the 6th breaks the chain, and the flag falls on that
    // later stay alone. The leave from the 6th to the 8th fits stay 2 but would overrun stay 1, so
    // it shows that leaves are matched by stay number.
    const std::vector<Case> cases = {
        {"a clean stay", 1, sql(""), {{}}},
        {"NOM_MTL 0", 1, sql("update mtl set nom_mtl = 0 where id_ill = :id"), {{"OSH1", "ERR2", "OSH37"}}},
        {"STAN_OBSL 5", 1, sql("update mtl set stan_obsl = 5 where id_ill = :id"), {{"OSH2"}}},
        {"STAN_LECEN empty", 1, sql("update mtl set stan_lecen = null where id_ill = :id"), {{"OSH3"}}},
        {"KASH_MES 3", 1, sql("update mtl set kash_mes = 3 where id_ill = :id"), {{"OSH4"}}},
        {"RES_LECHEN 7, not the case's", 1, sql("update mtl set res_lechen = 7 where id_ill = :id"),
         {{"OSH5", "OSH34"}}},
        {"ISHOD_LECE empty", 1, sql("update mtl set ishod_lece = null where id_ill = :id"), {{"OSH6"}}},
        {"KURACIA 4", 1, sql("update mtl set kuracia = 4 where id_ill = :id"), {{"OSH7"}}},
        {"EXTREN 2", 1, sql("update mtl set extren = 2 where id_ill = :id"), {{"OSH8"}}},
        {"INTERRUPT empty", 1, sql("update mtl set interrupt = null where id_ill = :id"), {{"OSH10"}}},
        {"PROFILE 0", 1, sql("update mtl set profile = 0 where id_ill = :id"), {{"OSH11"}}},
        {"STAC_DIAG blank", 1, sql("update mtl set stac_diag = ' ' where id_ill = :id"), {{"OSH12"}}},
        {"an intensive-care code without days", 1, sql("update mtl set kod_mes_it = 'IT1' where id_ill = :id"),
         {{"OSH13"}}},
        {"SRES_LECHEN empty", 1, sql("update stacion set sres_lechen = null where id_ill = :id"),
         {{"OSH15", "OSH34"}}},
        {"SISHOD_LECE 0", 1, sql("update stacion set sishod_lece = 0 where id_ill = :id"), {{"OSH16"}}},
        {"DOKUMENT 15", 1, sql("update stacion set dokument = 15 where id_ill = :id"), {{"OSH17"}}},
        {"POL 0", 1, sql("update stacion set pol = 0 where id_ill = :id"), {{"OSH18"}}},
        {"DR empty", 1, sql("update stacion set dr = null where id_ill = :id"), {{"OSH19"}}},
        {"no document number", 1, sql("update stacion set number = '  ', d_nomber = null where id_ill = :id"),
         {{"OSH27"}}},
        {"a bed profile without a licence", 1, sql("update mtl set pr_oms = 9 where id_ill = :id"), {{"OSH32"}}},
        {"a licence of kind 1 only", 1,
         [](db::Transaction& tr, int id) {
             // This licence is visible to the whole run, so it uses profile 8, which no other case
             // has. It differs from the reference licence of profile 5 in mz, 1 instead of 2; the
             // case before it, with profile 9, has no licence row at all.
             storeSql(tr, "insert into pass_lpu (lpu_code, prof_code, tip_stac, mz) values (7, 8, 1, 1)", id);
             storeSql(tr, "update mtl set pr_oms = 8 where id_ill = :id", id);
         },
         {{"OSH32"}}},
        {"a third accompanying disease at a town hospital", 1,
         sql("update mtl set mes_acc3 = '3001000', accomp3 = 'I11', accomp_l3 = 1 where id_ill = :id"),
         {{"OSH33"}}},
        {"admitted the day before the first stay", 1,
         sql("update stacion set in_stac = '2021-02-28' where id_ill = :id"), {{"OSH36"}}},
        {"stays numbered 1 and 3", 2, sql("update mtl set nom_mtl = 3 where id_ill = :id and nom_mtl = 2"),
         {{"OSH37"}, {"OSH37"}}},
        {"a day between two stays", 2,
         sql("update mtl set startd = startd + 1 where id_ill = :id and nom_mtl = 2"), {{}, {"OSH38"}}},
        {"intensive care without reanimation", 1, sql("update mtl set intensiv = 2 where id_ill = :id"),
         {{"OSH39"}}},
        {"intensive care beyond its standard", 1,
         sql("update mtl set intensiv = 5, reanim = 1, kod_mes_it = 'IT1' where id_ill = :id"), {{"OSH40"}}},
        {"POLIS 0", 1, sql("update stacion set polis = '0' where id_ill = :id"), {{"OSH41"}}},
        {"NUM_KARTA 0", 1, sql("update stacion set num_karta = 0 where id_ill = :id"), {{"ERR1"}}},
        {"a leave without its first day", 1,
         [](db::Transaction& tr, int id) { storeLeave(tr, id, 1, std::nullopt, march21(3)); }, {{"ERR3"}}},
        {"a leave whose last day the load left empty", 1,
         [](db::Transaction& tr, int id) { storeLeave(tr, id, 1, march21(2), DateTime::fromDate(1899, 12, 30)); },
         {{"ERR4"}}},
        {"a leave beyond the stay's last day", 1,
         [](db::Transaction& tr, int id) { storeLeave(tr, id, 1, march21(4), march21(6)); }, {{"ERR5"}}},
        {"a leave of the second stay within it", 2,
         [](db::Transaction& tr, int id) { storeLeave(tr, id, 2, march21(6), march21(8)); }, {{}, {}}},
        // The procedure leaves the diagnosis checks to the program: ERR7 stays 0.
        {"an unknown main diagnosis", 1, sql("update mtl set stac_diag = 'ZZZ' where id_ill = :id"), {{}}},
    };

    BudgetFixture f;
    auto connection = connectTo(f);
    db::Transaction tr(*connection);
    // Nothing is committed: the procedure is queried in this same transaction and so sees the rows
    // stored here.
    storeReferenceRows(tr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        // The case must exist before its change, since most changes are updates that would
        // otherwise match no row.
        storeCase(tr, id, cases[i].stays);
        cases[i].change(tr, id);
    }
    // The query has no ORDER BY. Rows are assigned to cases by ID_ILL, while the stays within a
    // case are compared in the order the procedure returns them.
    std::map<std::int64_t, std::vector<Flags>> found;
    const auto rows = querySql(tr, "select * from SP_PROVERKI_B(1, 1, 7)");
    for (const auto& row : rows)
        found[row["ID_ILL"].toInt()].push_back(raised(row));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // For a case without any row, operator[] yields an empty list, which shows up as an
        // ordinary mismatch.
        EXPECT_EQ(found[static_cast<std::int64_t>(i) + 1], cases[i].flags);
    }

    // Pins the number of result columns before single values of the first row, taken as the clean
    // case, are compared.
    ASSERT_EQ(rows.front().size(), 94u);
    const db::Row& clean = rows.front();
    // The surname comes back padded to 30 characters: 6 letters and 24 spaces.
    EXPECT_EQ(clean["FAMILY"].toText(), "ИВАНОВ" + std::string(24, ' '));
    EXPECT_EQ(clean["KOL"].toInt(), 1);
    EXPECT_EQ(clean["N_MTL"].toInt(), 1);
    EXPECT_EQ(clean["VMTL"].toInt(), 0);
    EXPECT_EQ(clean["OPLAT"].toInt(), 2);
    // storeCase numbers histories 1000 + id, so id 1 gives 1001.
    EXPECT_EQ(clean["NOMIB"].toDouble(), 1001.0);
    EXPECT_EQ(clean["KOD_MES"].toInt(), 3001000);
    EXPECT_EQ(common::trimText(clean["NOZOLOG"].toText()), "I10-I15");
    EXPECT_EQ(clean["VOZ"].toText(), "1");
    EXPECT_EQ(clean["UR_R"].toText(), "+");
    EXPECT_EQ(clean["SROK"].toInt(), 10);
    EXPECT_EQ(clean["MES_ACC1"].toInt(), 0);
    EXPECT_EQ(common::trimText(clean["NOZOLOG1"].toText()), "");
    // A single stay is discharged four days after 1 March.
    EXPECT_EQ(clean["DOUT_STAC"].toDate(), march21(5));
}

// Case 1 covers the lookup of MES rows by date, case 2 a history number that is not a number.
TEST(BudgetCheckProcedure, MesColumnsComeFromTheRowValidOnTheDischargeAndTheHistoryNumberAsItStands)
{
    BudgetFixture f;
    auto connection = connectTo(f);
    db::Transaction tr(*connection);
    storeReferenceRows(tr);
    // This row ended on 31.12.2020, while the stored discharge is 05.03.2021, so the code exists
    // but is not valid for the case.
    execSql(tr, "insert into mes (kod, datefrom, dateto, srok, nozolog, voz) "
                "values ('3002000', '2020-01-01', '2020-12-31', 7, 'J10', '2')");
    storeCase(tr, 1);
    storeCase(tr, 2);
    // The blanks around the accompanying code must not prevent its match with MES 3001000.
    storeSql(tr, "update mtl set kod_mes = '3002000', mes_acc1 = ' 3001000 ', accomp1 = 'I11' where id_ill = :id", 1);
    storeSql(tr, "update stacion set nomib = '12А' where id_ill = :id", 2);
    // The rows are addressed by index below, so the order is fixed here.
    const auto rows = querySql(tr, "select * from SP_PROVERKI_B(1, 1, 7) order by id_ill");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["KOD_MES"].toInt(), 3002000);
    EXPECT_EQ(common::trimText(rows[0]["NOZOLOG"].toText()), "");
    // The stay's own code is still returned; what is lacking is the data of the MES row, here its
    // SROK.
    EXPECT_TRUE(rows[0]["SROK"].isNull());
    EXPECT_EQ(rows[0]["MES_ACC1"].toInt(), 3001000);
    EXPECT_EQ(common::trimText(rows[0]["NOZOLOG1"].toText()), "I10-I15");
    EXPECT_EQ(common::trimText(rows[0]["ACCOMP1"].toText()), "I11");
    // The letter must survive, so the column has to carry text even though plain numbers in it can
    // be read as such.
    EXPECT_EQ(rows[1]["NOMIB"].toText(), "12А");
}

TEST(CrossOtpusk, EachLeaveThatMeetsAnotherOfItsStayIsOneRow)
{
    struct Leave {
        DateTime nach;
        DateTime kon;
    };
    const DateTime empty = DateTime::fromDate(1899, 12, 30);
    struct Case {
        const char* name;
        std::vector<Leave> leaves;
        std::optional<std::int64_t> sum; // SUM(ERR); none: NULL
    };
    // Both leaves of an overlapping pair count, hence 2 and not 1. Leaves of the 1st to 3rd and
    // 3rd to 5th meet on the 3rd; the 1st to 3rd and 4th to 5th do not meet. Two equal leaves
    // still count as two, so they must not be taken for the same leave.
    const std::vector<Case> cases = {
        {"no leave", {}, std::nullopt},
        {"one leave", {{march21(1), march21(3)}}, std::nullopt},
        {"leaves sharing a day", {{march21(1), march21(3)}, {march21(3), march21(5)}}, 2},
        {"leaves one after the other", {{march21(1), march21(3)}, {march21(4), march21(5)}}, std::nullopt},
        {"one leave within another, a third apart",
         {{march21(1), march21(5)}, {march21(2), march21(3)}, {march21(8), march21(9)}}, 2},
        {"two equal leaves", {{march21(1), march21(2)}, {march21(1), march21(2)}}, 2},
        {"a leave with empty dates", {{empty, empty}, {march21(1), march21(3)}}, std::nullopt},
    };
    BudgetFixture f;
    auto connection = connectTo(f);
    db::Transaction tr(*connection);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (const Leave& leave : cases[i].leaves)
            storeLeave(tr, static_cast<int>(i) + 1, 1, leave.nach, leave.kon);
        // It spans the 1st to the 9th and so covers the dated leaves above. If stays were mixed
        // up, "one leave" would already give a sum instead of NULL.
        storeLeave(tr, static_cast<int>(i) + 1, 2, march21(1), march21(9)); // another stay's leave
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto rows =
            querySql(tr, "select SUM(ERR) from CROSS_OTPUSK(:id, 1)", {{"id", static_cast<int>(i) + 1}});
        // An aggregate without GROUP BY returns one row even over an empty result; its SUM is then
        // NULL, which optInt keeps apart from 0.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["SUM"].optInt(), cases[i].sum);
    }
}
