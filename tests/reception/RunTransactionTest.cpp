// A run owns its transaction and its registries: however it ends early, what
// it has not committed is gone, what it has committed is removed and the act
// says so, and the next run's commit brings nothing back.

#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "common/RunAborted.h"
#include "common/RunRecord.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quorin;
using namespace quorin::reception;
namespace fs = std::filesystem;

namespace {

struct DatabaseRun : test::ReceptionFixture {
    DatabaseRun()
    {
        test::createExpertiseDb(dir / "e.fdb");
        dm.setExpertiseDatabase((dir / "e.fdb").string(), "SYSDBA", "");
        dm.ibdb()->connect();
    }

    // A registry as the loads make one: its number noted in the run's record.
    static void writeRegistry(ReceptionContext& c, int repn)
    {
        db::Statement(c.expertise(), "insert into reports (repn, inogor) values (:repn, '0')", "реестр")
            .set("repn", repn)
            .execute();
        if (c.runRecord)
            c.runRecord->note(c.expertise(), repn);
    }

    // The registries another workstation sees.
    std::vector<std::int64_t> registriesSeenElsewhere()
    {
        auto other = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
        other->connect();
        db::Transaction tr(*other);
        std::vector<std::int64_t> repns;
        for (const auto& row : db::Statement(tr, "select repn from reports order by repn", "реестры").all())
            repns.push_back(row["REPN"].toInt());
        return repns;
    }
};

} // namespace

TEST(RunTransaction, EveryEarlyEndRollsBackWhatTheRunHasNotCommittedAndRemovesWhatItHas)
{
    enum class Ends { Quietly, ByError, Aborted };
    struct Case {
        const char* name;
        std::function<void(ReceptionContext&)> breakRun; // replaces stages of the run
        const char* box;                                 // the box the early end shows
        Ends ends;
        bool committed; // registry 899 was committed before the end, and goes
    };
    // The load is committed where the run commits it; what comes after is not.
    const auto loadCommitted = [](ReceptionContext& c) {
        c.stages.loadDbfLocalHalf = [](ReceptionContext& c) {
            DatabaseRun::writeRegistry(c, 899);
            c.run.exchange.halfHasData = true;
            return StageResult::Continue;
        };
        c.stages.checks = [](ReceptionContext&, Half) {};
        c.stages.costRun = [](ReceptionContext&, Half, bool) {};
    };
    const Case cases[] = {
        {"a fatal stop",
         [](ReceptionContext& c) {
             c.stages.packageChecks = [](ReceptionContext& c) {
                 DatabaseRun::writeRegistry(c, 900);
                 fatalStop(c, FatalStop{{"Нет файлов."}});
                 return StageResult::Stop;
             };
         },
         nullptr, Ends::Quietly, false},
        {"a stage that stops",
         [](ReceptionContext& c) {
             c.stages.loadDbfLocalHalf = [](ReceptionContext& c) {
                 DatabaseRun::writeRegistry(c, 900);
                 return StageResult::Stop;
             };
         },
         nullptr, Ends::Quietly, false},
        {"an import failure",
         [](ReceptionContext& c) {
             c.run.exchange.xmlExchange = true;
             c.run.exchange.workDir = c.request.folder + "/";
             fs::create_directories(fs::path(c.request.folder) / "temp");
             c.stages.loadXmlRegistry = [](ReceptionContext& c, Half) -> int {
                 DatabaseRun::writeRegistry(c, 900);
                 throw std::runtime_error("нет элемента SLUCH");
             };
         },
         "Ошибка при загрузке XML", Ends::Quietly, false},
        {"an import failure of the second half",
         [loadCommitted](ReceptionContext& c) {
             loadCommitted(c);
             c.stages.loadXmlRegistry = [](ReceptionContext& c, Half) -> int {
                 DatabaseRun::writeRegistry(c, 900);
                 throw std::runtime_error("нет элемента SLUCH");
             };
         },
         "его реестры удалены: 899.", Ends::Quietly, true},
        {"an exception after a commit",
         [loadCommitted](ReceptionContext& c) {
             loadCommitted(c);
             c.stages.checks = [](ReceptionContext& c, Half) {
                 DatabaseRun::writeRegistry(c, 900);
                 throw std::runtime_error("Сбой проверки");
             };
         },
         nullptr, Ends::ByError, true},
        {"a stop after a commit (a termination signal, a step that has told why)",
         [loadCommitted](ReceptionContext& c) {
             loadCommitted(c);
             c.stages.costRun = [](ReceptionContext& c, Half, bool) {
                 DatabaseRun::writeRegistry(c, 900);
                 throw common::RunAborted();
             };
         },
         "Приём не завершён, его реестры удалены: 899.", Ends::Aborted, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseRun f;
        if (c.box)
            f.ui.expectMessage(c.box);
        {
            auto ctx = f.context();
            c.breakRun(*ctx);
            switch (c.ends) {
            case Ends::Quietly: receiveReport(*ctx); break;
            case Ends::Aborted: EXPECT_THROW(receiveReport(*ctx), common::RunAborted); break;
            case Ends::ByError:
                try {
                    receiveReport(*ctx);
                    ADD_FAILURE() << "no error";
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()), "Сбой проверки\nПриём не завершён, его реестры удалены: 899.");
                }
                break;
            }
            EXPECT_EQ(ctx->ibtr, nullptr);
            EXPECT_EQ(ctx->runRecord, nullptr);
        }
        // The act says what went, with the lines written before, and has left
        // the work folder's temp, which the next run's set-up empties.
        EXPECT_TRUE(fs::exists(f.run.act.actFilePath));
        EXPECT_NE(fs::path(f.run.act.actFilePath).parent_path().filename(), "temp");
        const auto act = test::readActLines(f.run.act.actFilePath);
        ASSERT_FALSE(act.empty());
        EXPECT_EQ(act.front(), "Акт первичного технологического контроля");
        EXPECT_EQ(act.back() == "Приём не завершён, его реестры удалены: 899.", c.committed) << act.back();

        // The next run ends normally with its commit-retaining, and finds nothing to remove.
        f.run = {};
        auto next = f.context();
        next->stages.licences = [](ReceptionContext& c) { DatabaseRun::writeRegistry(c, 901); };
        receiveReport(*next);
        f.ui.verify();
        const auto nextAct = test::readActLines(f.run.act.actFilePath);
        EXPECT_EQ(std::count_if(nextAct.begin(), nextAct.end(), [](const std::string& l) { return l.starts_with("Удалены"); }), 0);

        EXPECT_EQ(f.registriesSeenElsewhere(), (std::vector<std::int64_t>{901}));
    }
}

// The identity server gone during the checks: what the user is shown, and
// the act, say the step and the server's words, never the statement.
TEST(RunTransaction, ADatabaseErrorIsToldWithoutItsStatement)
{
    DatabaseRun f;
    auto ctx = f.context();
    ctx->stages.loadDbfLocalHalf = [](ReceptionContext& c) {
        DatabaseRun::writeRegistry(c, 899);
        c.run.exchange.halfHasData = true;
        return StageResult::Continue;
    };
    ctx->stages.costRun = [](ReceptionContext&, Half, bool) {};
    ctx->stages.checks = [](ReceptionContext&, Half) {
        throw db::DbError("Проверка страховой идентификации", "select \"mo_prik\", \"ter\"\nfrom ident i\nwhere i.\"ENP\"=:enp",
                          "server closed the connection unexpectedly", db::DbErrorKind::ConnectionLost);
    };
    try {
        receiveReport(*ctx);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Проверка страховой идентификации: server closed the connection unexpectedly\n"
                                         "Приём не завершён, его реестры удалены: 899.");
    }
    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_GE(act.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(act.end() - 2, act.end()),
              (std::vector<std::string>{"Проверка страховой идентификации: server closed the connection unexpectedly",
                                        "Приём не завершён, его реестры удалены: 899."}));
    f.ui.verify();
}
