// The record of the runs that are going, on one embedded database file with
// two attachments, as two workstations share a server's database: a run that
// lives is never touched, a run whose connection has died leaves nothing.

#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "common/RunRecord.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

using namespace quorin;
namespace fs = std::filesystem;

namespace {

struct TwoWorkstations {
    test::TempDir dir;
    fs::path database = dir / "e.fdb";
    std::unique_ptr<db::Connection> first;
    std::unique_ptr<db::Connection> second;

    TwoWorkstations()
    {
        test::createExpertiseDb(database);
        first = connect();
        second = connect();
    }

    std::unique_ptr<db::Connection> connect() const
    {
        auto c = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
        c->connect();
        return c;
    }

    // A registry with one case, committed by the run's transaction `t`
    // (the number noted when a record is given).
    static std::int32_t loadRegistry(db::Transaction& t, const common::RunRecord* record, bool withReport = true)
    {
        const std::int32_t repn = common::takeRegistryNumber(t, record);
        if (withReport)
            test::execSql(t, "insert into reports (repn, inogor) values (:repn, '0')", {{"repn", repn}});
        test::execSql(t, "insert into stacion (id_ill, repn) values (gen_id(gen_stacion_id_ill, 1), :repn)",
                      {{"repn", repn}});
        t.commit();
        return repn;
    }

    // Registry numbers that have a REPORTS or a STACION row, as a third connection sees them.
    std::vector<std::int64_t> registries() const
    {
        auto c = connect();
        db::Transaction t(*c);
        std::vector<std::int64_t> repns;
        for (const auto& row : test::querySql(t, "select repn from reports union select repn from stacion order by 1"))
            repns.push_back(row.at(0).toInt());
        return repns;
    }
};

} // namespace

TEST(RunRecord, ALiveRunIsLeftAloneAndADeadOnesRegistriesGo)
{
    TwoWorkstations w;
    std::int32_t repn = 0;
    auto record = std::make_unique<common::RunRecord>(*w.first);
    {
        db::Transaction t(*w.first);
        repn = TwoWorkstations::loadRegistry(t, record.get());
    }

    // The other workstation's start finds the run going.
    EXPECT_TRUE(common::removeDeadRuns(*w.second).empty());
    EXPECT_TRUE(common::removeCaseRowsOfNoRegistry(*w.second).empty());
    EXPECT_EQ(w.registries(), (std::vector<std::int64_t>{repn}));

    // Its connection dies with the run half way: the engine lets the lock go.
    w.first->disconnect();
    record.reset();
    EXPECT_EQ(common::removeDeadRuns(*w.second), (std::vector<std::int32_t>{repn}));
    EXPECT_TRUE(w.registries().empty());
    db::Transaction t(*w.second);
    EXPECT_EQ(test::querySql(t, "select count(*) from run_registries").at(0).at(0).toInt(), 0);
}

TEST(RunRecord, ARunsOwnEndsKeepOrRemoveItsRegistriesAndLeaveNoRecord)
{
    TwoWorkstations w;
    std::int32_t kept = 0;
    std::int32_t removed = 0;
    {
        common::RunRecord record(*w.first);
        db::Transaction t(*w.first);
        kept = TwoWorkstations::loadRegistry(t, &record);
        record.keepRegistries(t);
        t.commit();
    }
    {
        common::RunRecord record(*w.first);
        db::Transaction t(*w.first);
        removed = TwoWorkstations::loadRegistry(t, &record);
        // A number taken but never committed has nothing to remove.
        common::takeRegistryNumber(t, &record);
        EXPECT_EQ(record.removeRegistries(t), (std::vector<std::int32_t>{removed}));
    }
    EXPECT_EQ(w.registries(), (std::vector<std::int64_t>{kept}));
    EXPECT_TRUE(common::removeDeadRuns(*w.second).empty());
    EXPECT_EQ(w.registries(), (std::vector<std::int64_t>{kept}));
    db::Transaction t(*w.second);
    EXPECT_EQ(test::querySql(t, "select count(*) from run_registries").at(0).at(0).toInt(), 0);
}

// Case rows whose registry has no REPORTS row: left by a load before the
// runs were recorded they go; a live run's, noted in the record, stay.
TEST(RunRecord, CaseRowsOfNoRegistryGoUnlessALiveRunIsWritingThem)
{
    TwoWorkstations w;
    std::int32_t orphan = 0;
    {
        db::Transaction t(*w.second);
        orphan = TwoWorkstations::loadRegistry(t, nullptr, false);
    }
    common::RunRecord live(*w.first);
    db::Transaction t(*w.first);
    const std::int32_t loading = TwoWorkstations::loadRegistry(t, &live, false);

    EXPECT_TRUE(common::removeDeadRuns(*w.second).empty());
    EXPECT_EQ(common::removeCaseRowsOfNoRegistry(*w.second), (std::vector<std::int32_t>{orphan}));
    EXPECT_EQ(w.registries(), (std::vector<std::int64_t>{loading}));
}

TEST(RunRecord, ADatabaseWithoutTheRecordIsRefusedByName)
{
    TwoWorkstations w;
    {
        db::Transaction t(*w.first);
        test::execSql(t, "drop procedure run_orphan_repns");
        test::execSql(t, "drop table run_registries");
        t.commit();
    }
    try {
        common::RunRecord record(*w.second);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("sql/expertise/run_registries.sql"), std::string::npos) << e.what();
    }
}

// The XML import takes the numbers of a half at once, so a number may be
// noted, and its note committed, before anything of its registry is written:
// the lines that say what an early end removed, or could not remove, name
// only the registries that were written.
TEST(RunRecord, WhatARunRemovesOrLeavesNamesOnlyTheRegistriesItWrote)
{
    struct Case {
        const char* name;
        bool dies;          // the run's connection dies; else it ends early itself
        bool removalFails;  // a case of the registry cannot be deleted
    };
    for (const Case c : {Case{"a run that died", true, false}, Case{"a run that ends early", false, false},
                         Case{"a run whose removal fails", false, true}}) {
        SCOPED_TRACE(c.name);
        TwoWorkstations w;
        if (c.removalFails) {
            db::Transaction t(*w.second);
            test::execSql(t, "create exception TEST_KEEP 'kept'");
            t.commit();
            test::execSql(t, "create trigger TEST_KEEP_CASES for stacion before delete as begin exception TEST_KEEP; end");
            t.commit();
        }
        auto record = std::make_unique<common::RunRecord>(*w.first);
        std::int32_t written = 0;
        {
            db::Transaction t(*w.first);
            const std::int32_t first = common::takeRegistryNumber(t, record.get());
            common::takeRegistryNumber(t, record.get()); // noted with the first's rows, never written
            test::execSql(t, "insert into stacion (id_ill, repn) values (gen_id(gen_stacion_id_ill, 1), :repn)",
                          {{"repn", first}});
            t.commit();
            written = first;
        }
        if (c.dies) {
            w.first->disconnect();
            record.reset();
            EXPECT_EQ(common::removeDeadRuns(*w.second), (std::vector<std::int32_t>{written}));
            continue;
        }
        db::Transaction t(*w.first);
        if (!c.removalFails) {
            EXPECT_EQ(record->removeRegistries(t), (std::vector<std::int32_t>{written}));
            continue;
        }
        EXPECT_THROW(record->removeRegistries(t), db::DbError);
        EXPECT_EQ(record->noted(), (std::vector<std::int32_t>{written}));
    }
}
