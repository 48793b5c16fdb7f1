// What only Firebird has: database creation, its dialects, CHAR padding and
// the message buffers this layer fills itself.

#include "TestSupport.h"

#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::db;

namespace {

// Creates Firebird databases in a temporary directory and runs statements on them to check the
// dialect, character set, padding, rounding and conflict handling. The parameterised tests take
// the dialect from GetParam() through `params`, which both creation and connection use, so the
// file must be created before connect(). A Transaction stays usable after commit() or rollback(),
// and several tests rely on that to go on in a new one.
class FirebirdDialect : public ::testing::TestWithParam<int> {
protected:
    // Must stay above `params`, whose initialiser builds the database path from it.
    test::TempDir dir;
    FirebirdParams params{(dir / "x.fdb").string(), "SYSDBA", "", GetParam()};
};

TEST_P(FirebirdDialect, CreatesAnEmptyDatabaseWithTheDialectAndWin1251)
{
    createFirebirdDatabase(params);
    auto c = firebirdConnection(params);
    c->connect();
    Transaction tr(*c);
    EXPECT_EQ(Statement(tr, "select mon$sql_dialect from mon$database", "dialect").scalar().toInt(), GetParam());
    const Row r = Statement(tr, "select rdb$character_set_name cs from rdb$database", "charset").one();
    // The system column is a CHAR and comes back padded with blanks, so just the seven letters of
    // the name are compared.
    EXPECT_EQ(r["CS"].toText().substr(0, 7), "WIN1251");
    EXPECT_EQ(Statement(tr, "select count(*) from rdb$relations where rdb$system_flag = 0", "tables")
                  .scalar()
                  .toInt(),
              0);
}

TEST_P(FirebirdDialect, NeverOverwritesAnExistingFile)
{
    // The file's text is compared again afterwards, so a creation that throws but has already
    // truncated the file fails too.
    test::writeFile(params.database, "not a database");
    EXPECT_THROW(createFirebirdDatabase(params), DbError);
    EXPECT_EQ(test::readFile(params.database), "not a database");
}

TEST_P(FirebirdDialect, KeepsCharPaddingAndRefusesTooLongTextsByName)
{
    createFirebirdDatabase(params);
    auto c = firebirdConnection(params);
    c->connect();
    Transaction tr(*c);
    Statement(tr, "create table t (c char(5), v varchar(5), m numeric(15,2), q numeric(9,4))", "ddl").execute();
    // Firebird makes a new table usable at commit; preparing the insert before that would not find
    // `t`.
    tr.commit();
    Statement ins(tr, "insert into t (c, v, m, q) values (:c, :v, :m, :q)", "Запись");
    // five Cyrillic letters are ten bytes of UTF-8 but five of WIN1251: they fit
    ins.set("c", "Юг").set("v", "Ёлкин").set("m", "1234.565").set("q", Money::fromRaw(12345)).execute();
    const Row r = Statement(tr, "select c, v, m, q from t", "read").one();
    EXPECT_EQ(r["c"].toText(), "Юг   ");
    EXPECT_EQ(r["v"].toText(), "Ёлкин");
    // to its two decimals, half away from zero, also where dialect 1 keeps a double
    EXPECT_EQ(r["m"].toMoney(), Money::fromRaw(12345700));
    // Raw units are ten-thousandths: 12345 is 1.2345, which numeric(9,4) holds without rounding.
    EXPECT_EQ(r["q"].toMoney(), Money::fromRaw(12345));
    EXPECT_EQ(r["q"].kind(), ValueKind::Money);

    try {
        // Four Cyrillic letters, a blank and "I" make six WIN1251 bytes for a varchar(5).
        ins.set("v", "Пётр I").execute();
        FAIL() << "six letters do not fit in five";
    } catch (const DbError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(":v"), std::string::npos) << what;
        EXPECT_EQ(what.find("Пётр"), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, FirebirdDialect, ::testing::Values(1, 3));

// A row that another transaction changed after a snapshot began is a
// conflict: the step passes when tried again in a new transaction.
TEST_P(FirebirdDialect, ARowAnotherTransactionChangedIsAConflict)
{
    createFirebirdDatabase(params);
    auto c = firebirdConnection(params);
    c->connect();
    {
        Transaction tr(*c);
        Statement(tr, "create table t (id integer not null primary key, n integer)", "ddl").execute();
        tr.commit();
        Statement(tr, "insert into t (id, n) values (1, 0)", "insert").execute();
        tr.commit();
    }
    // ADD_FAILURE() instead of FAIL(), because FAIL() returns void and this lambda has to return a
    // kind.
    const auto kindOf = [](Transaction& tr, const char* sql) {
        try {
            Statement(tr, sql, "update").execute();
        } catch (const DbError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no DbError";
        return DbErrorKind::Other;
    };
    Transaction snapshot(*c, {Isolation::Snapshot});
    // Reading first makes sure the snapshot exists before the other transaction commits; a later
    // one would see n = 1 and meet no conflict.
    Statement(snapshot, "select n from t", "begin").all();
    Transaction other(*c, {Isolation::ReadCommitted});
    Statement(other, "update t set n = 1 where id = 1", "update").execute();
    other.commit();
    EXPECT_EQ(kindOf(snapshot, "update t set n = 2 where id = 1"), DbErrorKind::Conflict);
    // The old snapshot would keep conflicting, so it has to end before the update is tried again.
    snapshot.rollback();
    EXPECT_EQ(Statement(snapshot, "update t set n = 2 where id = 1", "again").execute(), 1); // a new transaction
}

TEST(Firebird, RefusesADialectOtherThanOneOrThree)
{
    test::TempDir dir;
    EXPECT_THROW(createFirebirdDatabase({(dir / "x.fdb").string(), "SYSDBA", "", 2}), DbError);
    EXPECT_THROW(firebirdConnection({(dir / "x.fdb").string(), "SYSDBA", "", 2})->connect(), DbError);
}

} // namespace
