// One contract for every engine behind the query API.

#include "DbBackends.h"

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace quorin;
using namespace quorin::db;

namespace {

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class DbContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        backend_ = dbtest::makeBackend(GetParam());
        if (!backend_->ready())
            return; // failed fatally: the body does not run
        db_ = backend_->open();
        w_ = backend_->words();
        ddl("create table t (id integer not null primary key, n integer, d double precision, m " + w_.moneyType +
            ", s varchar(100) unique, dt " + w_.dateType + ", c char(10), b " + w_.textBlobType + ")");
    }

    void ddl(const std::string& sql)
    {
        Transaction tr(*db_);
        Statement(tr, sql, "DDL").execute();
        tr.commit();
    }

    std::int64_t count(const std::string& where = "")
    {
        Transaction tr(*db_);
        return Statement(tr, "select count(*) from t " + where, "count").scalar().toInt();
    }

    void insertIds(Transaction& tr, std::initializer_list<int> ids)
    {
        Statement ins(tr, "insert into t (id, n) values (:id, :n)", "insert");
        for (int id : ids)
            ins.set("id", id).set("n", 10).execute();
    }

    std::unique_ptr<dbtest::Backend> backend_;
    std::unique_ptr<Connection> db_;
    dbtest::SqlWords w_;
};

TEST_P(DbContract, EachKindOfValueComesBackAsItWent)
{
    const auto when = DateTime::fromDateTime(2024, 2, 29, 13, 45, 30, 250);
    const std::string name = "Ёжиков-Щукин Пётр «ЛПУ №5»";
    std::string longText;
    while (longText.size() < 120000)
        longText += "Заключение эксперта: случай оплачен частично. ";

    Transaction tr(*db_);
    Statement ins(tr, "insert into t (id, n, d, m, s, dt, c, b) values (:id, :n, :d, :m, :s, :dt, :c, :b)", "insert");
    ins.set("id", 1)
        .set("n", -123456)
        .set("d", 1234.5678)
        .set("m", Money::fromRaw(12345600))
        .set("s", name)
        .set("dt", when)
        .set("c", "АБВ")
        .set("b", longText);
    EXPECT_EQ(ins.execute(), 1);
    tr.commit();

    const Row r = Statement(tr, "select * from t where id = :id", "select").set("id", 1).one();
    EXPECT_EQ(r["n"].toInt(), -123456);
    EXPECT_DOUBLE_EQ(r["d"].toDouble(), 1234.5678);
    EXPECT_EQ(r["m"].toMoney(), Money::fromRaw(12345600));
    EXPECT_EQ(r["s"].toText(), name);
    EXPECT_EQ(r["dt"].toDate().toIsoDateTime(), when.toIsoDateTime());
    EXPECT_EQ(r["dt"].toDate(), when);
    EXPECT_EQ(trimmed(r["c"].toText()), "АБВ"); // CHAR may come back padded
    EXPECT_EQ(r["b"].toText(), longText);

    // values read from text columns convert where natural
    ins.set("id", 2).set("n", 0).set("s", " 42 ").set("m", 1500).set("c", Value()).set("b", Value()).execute();
    const Row r2 = Statement(tr, "select s, m from t where id = 2", "select").one();
    EXPECT_EQ(r2["s"].toInt(), 42);
    EXPECT_EQ(r2["m"].toMoney(), Money::fromRubles(1500));
}

TEST_P(DbContract, NullsGoInAndComeOutAndFailLoudlyWhereAValueIsRequired)
{
    Transaction tr(*db_);
    Statement ins(tr, "insert into t (id, n, d, m, s, dt, c, b) values (:id, :n, :d, :m, :s, :dt, :c, :b)", "insert");
    ins.set("id", 1).set("n", 5).set("d", 1.0).set("m", Money()).set("s", "x").set("dt", DateTime::today());
    ins.set("c", "y").set("b", "z").execute();
    ins.clearParams(); // every parameter NULL, as the original cleared a dataset's parameters
    ins.set("id", 2).execute();

    const Row r = Statement(tr, "select n, d, m, s, dt, c, b from t where id = 2", "select").one();
    for (const auto& column : r.columns())
        EXPECT_TRUE(r[column].isNull()) << column;
    EXPECT_EQ(r["n"].optInt(), std::nullopt);
    EXPECT_EQ(r["s"].textOr("нет"), "нет");
    try {
        r["m"].toMoney();
        FAIL() << "NULL read as money";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find(r.columns()[2]), std::string::npos) << e.what();
    }
    Statement byN(tr, "select count(*) from t where n = :n", "select");
    EXPECT_EQ(byN.set("n", Value()).scalar().toInt(), 0); // NULL equals nothing
    EXPECT_EQ(Statement(tr, "select count(*) from t where n is null", "select").scalar().toInt(), 1);
}

TEST_P(DbContract, OneNameUsedTwiceIsOneValue)
{
    Transaction tr(*db_);
    Statement(tr, "insert into t (id, n, s) values (:v, :V, :s)", "insert").set("v", 7).set("s", "a").execute();
    Statement sel(tr, "select n from t where id = :k and n = :k", "select");
    EXPECT_EQ(sel.paramNames(), std::vector<std::string>{"k"});
    EXPECT_EQ(sel.set(":K", 7).scalar().toInt(), 7);
}

TEST_P(DbContract, UnsetOrUnknownParametersAreNamedErrors)
{
    Transaction tr(*db_);
    Statement sel(tr, "select id from t where id = :id and n = :n", "Поиск случая");
    sel.set("id", 1);
    try {
        sel.all();
        FAIL() << "an unset parameter must fail";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find(":n"), std::string::npos) << e.what();
        EXPECT_EQ(e.step(), "Поиск случая");
    }
    EXPECT_THROW(sel.set("repn", 1), DbError);
}

TEST_P(DbContract, CommitKeepsRollbackAndAnAbandonedGuardUndo)
{
    {
        Transaction tr(*db_);
        EXPECT_FALSE(tr.active()); // starts with its first statement
        insertIds(tr, {1});
        EXPECT_TRUE(tr.active());
        tr.commit();
        EXPECT_FALSE(tr.active());
        insertIds(tr, {2}); // a new transaction
        EXPECT_TRUE(tr.active());
        tr.rollback();
    }
    EXPECT_EQ(count(), 1);
    {
        Transaction tr(*db_);
        insertIds(tr, {3});
    } // left without a commit
    EXPECT_EQ(count(), 1);
    {
        Transaction tr(*db_);
        insertIds(tr, {4});
        tr.commitRetaining();
        EXPECT_TRUE(tr.active());
        insertIds(tr, {5});
        EXPECT_EQ(Statement(tr, "select count(*) from t", "count").scalar().toInt(), 3);
        tr.rollback();
    }
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count("where id in (1, 4)"), 2);
}

TEST_P(DbContract, ASecondTransactionRunsOnlyWhereTheEngineAllowsIt)
{
    Transaction first(*db_);
    insertIds(first, {1});
    Transaction second(*db_);
    if (db_->engine() == Engine::Firebird) {
        // its own snapshot: the first one's uncommitted row is not there
        EXPECT_EQ(Statement(second, "select count(*) from t", "count").scalar().toInt(), 0);
        EXPECT_TRUE(second.active());
    } else {
        EXPECT_THROW(Statement(second, "select count(*) from t", "count").scalar(), DbError);
        EXPECT_FALSE(second.active());
    }
}

TEST_P(DbContract, AFailingStatementNamesStepAndSqlButNoValue)
{
    const std::string secret = "Секретова Мария";
    const std::string sql = "insert into t (id, s) values (:id, :s)";
    Transaction tr(*db_);
    Statement ins(tr, sql, "Загрузка пациентов");
    ins.set("id", 1).set("s", secret).execute();
    try {
        ins.set("id", 2).execute(); // the same name again breaks the unique key
        FAIL() << "a duplicate must fail";
    } catch (const DbError& e) {
        const std::string what = e.what();
        EXPECT_EQ(e.step(), "Загрузка пациентов");
        EXPECT_EQ(e.sql(), sql);
        EXPECT_FALSE(e.engineMessage().empty());
        EXPECT_NE(what.find("Загрузка пациентов"), std::string::npos) << what;
        EXPECT_EQ(what.find(sql), std::string::npos) << what; // the statement is no user's to read
        EXPECT_EQ(what.find("Секретова"), std::string::npos) << what;
    }
    tr.rollback();
    EXPECT_EQ(count(), 0); // nothing of the failed work is left

    if (db_->engine() != Engine::Sqlite) { // SQLite takes any text into any column
        Statement bad(tr, "insert into t (id, n) values (:id, :n)", "Загрузка пациентов");
        try {
            bad.set("id", 3).set("n", secret).execute();
            FAIL() << "a name is not an integer";
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()).find("Секретова"), std::string::npos) << e.what();
        }
        tr.rollback();
    }
    EXPECT_EQ(count(), 0);
}

TEST_P(DbContract, AFailedStatementLosesNoEarlierWorkSilently)
{
    Transaction tr(*db_);
    insertIds(tr, {1});
    EXPECT_THROW(insertIds(tr, {1}), DbError);
    if (db_->engine() == Engine::PostgreSQL) {
        // the server has spoilt the whole transaction: the commit must say so
        EXPECT_THROW(tr.commit(), DbError);
        EXPECT_FALSE(tr.active());
        EXPECT_EQ(count(), 0);
    } else {
        // the others undo the failed statement only
        tr.commit();
        EXPECT_EQ(count(), 1);
    }
}

TEST_P(DbContract, CallsStateTheRowsTheyExpect)
{
    Transaction tr(*db_);
    insertIds(tr, {1, 2});
    EXPECT_THROW(Statement(tr, "select id from t where id = 99", "select").one(), DbError);
    EXPECT_THROW(Statement(tr, "select id from t", "select").one(), DbError);
    EXPECT_THROW(Statement(tr, "select id from t", "select").maybeOne(), DbError);
    EXPECT_THROW(Statement(tr, "select id from t where id = 99", "select").scalar(), DbError);
    EXPECT_EQ(Statement(tr, "select id from t where id = 99", "select").maybeOne(), std::nullopt);
    EXPECT_EQ(Statement(tr, "select id from t where id = 2", "select").maybeOne()->at(0).toInt(), 2);
    EXPECT_EQ(Statement(tr, "select id from t order by id", "select").all().size(), 2u);
    EXPECT_EQ(Statement(tr, "update t set n = n + 1 where n = :n", "update").set("n", 10).execute(), 2);
    EXPECT_EQ(Statement(tr, "delete from t where id = 99", "delete").execute(), 0);
}

TEST_P(DbContract, FieldsAreFoundByNameWithoutRegardToCase)
{
    Transaction tr(*db_);
    insertIds(tr, {1});
    const Row r = Statement(tr, "select id as id_ill, n from t", "select").one();
    EXPECT_EQ(r["ID_ILL"].toInt(), 1);
    EXPECT_EQ(r["n"].toInt(), 10);
    EXPECT_TRUE(r.has("Id_Ill"));
    EXPECT_FALSE(r.has("repn"));
    EXPECT_THROW(r["repn"], ValueError);
}

TEST_P(DbContract, AProcedureGivesItsOutputsAsOneRow)
{
    if (w_.procedureDdl.empty())
        GTEST_SKIP() << "no stored procedures in this engine";
    ddl(w_.procedureDdl);
    Transaction tr(*db_);
    Statement call(tr, w_.procedureCall, "Процедура");
    const Row r = call.set("a", 7).set("b", 3).one();
    EXPECT_EQ(r["S"].toInt(), 10);
    EXPECT_EQ(r["d"].toInt(), 4);
    EXPECT_EQ(call.set("a", 1).set("b", 5).maybeOne()->operator[]("d").toInt(), -4); // prepared once, run again
}

TEST_P(DbContract, ACursorIsReadWhileOtherStatementsOfItsTransactionRun)
{
    ddl("create table t2 (id integer not null, n integer)");
    {
        Transaction tr(*db_);
        Statement ins(tr, "insert into t (id, n) values (:id, :id)", "insert");
        for (int id = 1; id <= 40; ++id)
            ins.set("id", id).execute();
        tr.commit();
    }
    Transaction tr(*db_);
    Statement read(tr, "select id, n from t order by id", "read");
    Statement copy(tr, "insert into t2 (id, n) values (:id, :n)", "copy");
    int rows = 0;
    for (read.open(); read.next();) {
        copy.set("id", read.row()["id"].toInt()).set("n", read.row()["N"]).execute();
        if (++rows == 20)
            tr.commitRetaining(); // the cursor goes on
    }
    EXPECT_EQ(rows, 40);
    EXPECT_FALSE(read.isOpen());
    tr.rollback(); // undoes the second half only
    EXPECT_EQ(Statement(tr, "select count(*) from t2", "count").scalar().toInt(), 20);

    read.open();
    ASSERT_TRUE(read.next());
    tr.commit(); // a plain commit closes it
    EXPECT_FALSE(read.isOpen());
    EXPECT_THROW(read.next(), DbError);
}

TEST_P(DbContract, DisconnectRollsBackAndStatementsWorkAfterReconnecting)
{
    if (db_->description() == ":memory:")
        GTEST_SKIP() << "an in-memory database goes with its connection";
    Transaction tr(*db_);
    Statement ins(tr, "insert into t (id, n) values (:id, :n)", "insert");
    ins.set("id", 1).set("n", 1).execute();
    db_->disconnect();
    EXPECT_FALSE(db_->connected());
    EXPECT_FALSE(tr.active());
    EXPECT_THROW(ins.set("id", 2).execute(), DbError);
    db_->connect();
    backend_->reenter(*db_);
    ins.set("id", 3).execute();
    tr.commit();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count("where id = 3"), 1);
}

TEST_P(DbContract, ACommitRetainingThatFailsEndsTheGuardAndKeepsNothingOfIt)
{
    for (const auto& sql : w_.commitCheckDdl)
        ddl(sql);
    Transaction tr(*db_);
    insertIds(tr, {1});
    tr.commitRetaining();
    insertIds(tr, {2});
    Statement(tr, "insert into guard (id) values (:id)", "guard").set("id", 99).execute();
    EXPECT_THROW(tr.commitRetaining(), DbError);
    EXPECT_FALSE(tr.active());

    insertIds(tr, {3}); // a transaction of its own, which the rollback undoes
    EXPECT_TRUE(tr.active());
    tr.rollback();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count("where id = 1"), 1);
}

TEST_P(DbContract, ATransactionOutlivingItsConnectionFailsCleanly)
{
    auto tr = std::make_unique<Transaction>(*db_);
    {
        Statement ins(*tr, "insert into t (id, n) values (:id, :n)", "Запись");
        ins.set("id", 1).set("n", 1).execute();
        db_.reset(); // the connection goes first
        EXPECT_FALSE(tr->active());
        try {
            ins.set("id", 2).execute();
            FAIL() << "a statement without its connection must fail";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbErrorKind::ConnectionLost);
            EXPECT_EQ(e.step(), "Запись");
        }
    }
    EXPECT_THROW(tr->connection(), DbError);
    EXPECT_THROW(Statement(*tr, "select count(*) from t", "count"), DbError);
    tr->commit(); // nothing is left to do
    tr.reset();

    if (auto again = backend_->another()) {
        Transaction check(*again);
        EXPECT_EQ(Statement(check, "select count(*) from t", "count").scalar().toInt(), 0);
    }
}

TEST_P(DbContract, AReadOnlyTransactionReadsAndRefusesToWrite)
{
    {
        Transaction tr(*db_);
        insertIds(tr, {1});
        tr.commit();
    }
    for (auto isolation : {Isolation::Default, Isolation::ReadCommitted, Isolation::Snapshot}) {
        Transaction ro(*db_, {isolation, true});
        EXPECT_EQ(Statement(ro, "select count(*) from t", "count").scalar().toInt(), 1);
        EXPECT_THROW(insertIds(ro, {2}), DbError);
        ro.rollback();
    }
    Transaction rw(*db_); // the options end with their transaction
    insertIds(rw, {3});
    rw.commit();
    EXPECT_EQ(count(), 2);
}

TEST_P(DbContract, IsolationDecidesWhetherAnotherConnectionsCommitShows)
{
    auto other = backend_->another();
    if (!other)
        GTEST_SKIP() << "one connection per database here";
    auto commitElsewhere = [&](int id) {
        Transaction tr(*other);
        insertIds(tr, {id});
        tr.commit();
    };
    {
        Transaction snapshot(*db_, {Isolation::Snapshot});
        Statement n(snapshot, "select count(*) from t", "count");
        EXPECT_EQ(n.scalar().toInt(), 0);
        commitElsewhere(1);
        EXPECT_EQ(n.scalar().toInt(), 0);
        snapshot.commit();
        EXPECT_EQ(n.scalar().toInt(), 1); // a new transaction, a new snapshot
    }
    Transaction readCommitted(*db_, {Isolation::ReadCommitted, true});
    Statement n(readCommitted, "select count(*) from t", "count");
    EXPECT_EQ(n.scalar().toInt(), 1);
    commitElsewhere(2);
    EXPECT_EQ(n.scalar().toInt(), 2);
}

TEST_P(DbContract, ErrorsTellAConstraintFromALostConnectionFromTheRest)
{
    auto kindOf = [](auto&& run) {
        try {
            run();
        } catch (const DbError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no DbError";
        return DbErrorKind::Other;
    };
    Transaction tr(*db_);
    insertIds(tr, {1});
    tr.commit();
    EXPECT_EQ(kindOf([&] { insertIds(tr, {1}); }), DbErrorKind::Constraint);
    tr.rollback();
    ddl("create table nn (x integer not null)");
    EXPECT_EQ(kindOf([&] { Statement(tr, "insert into nn (x) values (null)", "null").execute(); }),
              DbErrorKind::Constraint);
    tr.rollback();
    EXPECT_EQ(kindOf([&] { Statement(tr, "select no_such_column from t", "bad").all(); }), DbErrorKind::Other);
    tr.rollback();

    if (!backend_->sever(*db_))
        db_->disconnect();
    EXPECT_EQ(kindOf([&] { Statement(tr, "select count(*) from t", "count").scalar(); }),
              DbErrorKind::ConnectionLost);
}

TEST_P(DbContract, AmountsAreRoundedToTheColumnsScaleHalfAwayFromZero)
{
    Transaction tr(*db_);
    Statement ins(tr, "insert into t (id, m) values (:id, :m)", "insert");
    const std::vector<std::pair<Value, std::int64_t>> cases = {
        {0.125, 1300}, {-0.125, -1300},                                   // doubles
        {Money::fromRaw(1250), 1300}, {Money::fromRaw(-1250), -1300},     // amounts of four decimals
        {"0.125", 1300}, {"-0.125", -1300}, {"12.3449", 123400},          // texts
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        ins.set("id", static_cast<int>(i)).set("m", cases[i].first).execute();
    tr.commit();
    Statement sel(tr, "select m from t where id = :id", "select");
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sel.set("id", static_cast<int>(i)).scalar().toMoney(), Money::fromRaw(cases[i].second))
            << "case " << i;
}

TEST_P(DbContract, ParameterNamesInTheTextAreMatchedWithoutRegardToCase)
{
    Transaction tr(*db_);
    insertIds(tr, {1});
    Statement sel(tr, "select id from t where id = :LPU and n = :Nn", "select");
    EXPECT_EQ(sel.set("lpu", 1).set("NN", 10).scalar().toInt(), 1);
}

// Where a name goes is guessed from the order the names were set in before:
// a guess the name does not confirm sets no other parameter.
TEST_P(DbContract, ParametersSetInChangingOrdersGoWhereTheyAreNamed)
{
    Transaction tr(*db_);
    Statement ins(tr, "insert into t (id, n, d, s) values (:id, :n, :d, :s)", "insert");
    const std::vector<std::vector<std::string>> orders = {
        {"s", "n", "id", "d"}, {"s", "n", "id", "d"}, {"N", "s", "d", "ID"}, {"id", "s", "d", "n"}, {"d", "id"}};
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        ins.clearParams();
        for (const std::string& name : orders[i]) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
            ins.set(name, c == 'i' ? Value(id) : c == 'n' ? Value(10 * id) : c == 'd' ? Value(id + 0.5)
                                                                             : Value("s" + std::to_string(id)));
        }
        ins.execute();
    }
    std::vector<std::string> rows;
    for (const Row& r : Statement(tr, "select id, n, d, s from t order by id", "read").all())
        rows.push_back(r["id"].toText() + " " + r["n"].textOr("-") + " " + std::to_string(r["d"].toDouble()) + " " +
                       trimmed(r["s"].textOr("-")));
    EXPECT_EQ(rows, (std::vector<std::string>{"1 10 1.500000 s1", "2 20 2.500000 s2", "3 30 3.500000 s3",
                                              "4 40 4.500000 s4", "5 - 5.500000 -"}));
}

TEST_P(DbContract, StatementsOfOneTextShareItsPreparedStatementSafely)
{
    const std::string byId = "select id from t order by id";
    {
        Transaction tr(*db_);
        insertIds(tr, {1, 2, 3});
        Statement first(tr, byId, "read");
        first.open();
        ASSERT_TRUE(first.next());
        Statement second(tr, byId, "read"); // the same text while the first one's cursor is open
        EXPECT_EQ(second.all().size(), 3u);
        ASSERT_TRUE(first.next());
        EXPECT_EQ(first.row()["id"].toInt(), 2);
        tr.commit();
    }
    // a table changed under a statement kept prepared
    ddl("drop table t");
    ddl("create table t (id integer not null primary key, n integer)");
    Transaction tr(*db_);
    insertIds(tr, {7});
    EXPECT_EQ(Statement(tr, byId, "read").scalar().toInt(), 7);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbContract, ::testing::ValuesIn(dbtest::backendNames()),
                         [](const auto& info) { return info.param; });

} // namespace
