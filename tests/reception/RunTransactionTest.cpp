// A run owns its transaction: however it ends early, what it has not
// committed is gone, and the next run's commit does not bring it back.

#include "FirebirdDb.h"
#include "ReceptionFixture.h"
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

    static void writeRegistry(ReceptionContext& c, int repn)
    {
        db::Statement(c.expertise(), "insert into reports (repn, inogor) values (:repn, '0')", "реестр")
            .set("repn", repn)
            .execute();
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

TEST(RunTransaction, EveryEarlyEndRollsBackWhatTheRunHasNotCommitted)
{
    struct Case {
        const char* name;
        std::function<void(ReceptionContext&)> breakRun; // replaces stages of the run
        const char* box;                                 // the box the early end shows
        bool throws;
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
         nullptr, false},
        {"a stage that stops",
         [](ReceptionContext& c) {
             c.stages.loadDbfLocalHalf = [](ReceptionContext& c) {
                 DatabaseRun::writeRegistry(c, 900);
                 return StageResult::Stop;
             };
         },
         nullptr, false},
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
         "Ошибка при загрузке XML", false},
        {"an exception after a commit",
         [](ReceptionContext& c) {
             // The load is committed where the run commits it; the checks' write is not.
             c.stages.loadDbfLocalHalf = [](ReceptionContext& c) {
                 DatabaseRun::writeRegistry(c, 899);
                 c.run.exchange.halfHasData = true;
                 return StageResult::Continue;
             };
             c.stages.checks = [](ReceptionContext& c, Half) {
                 DatabaseRun::writeRegistry(c, 900);
                 throw std::runtime_error("Сбой проверки");
             };
         },
         nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseRun f;
        if (c.box)
            f.ui.expectMessage(c.box);
        {
            auto ctx = f.context();
            c.breakRun(*ctx);
            if (c.throws)
                EXPECT_THROW(receiveReport(*ctx), std::runtime_error);
            else
                receiveReport(*ctx);
            EXPECT_EQ(ctx->ibtr, nullptr);
        }
        // The next run ends normally with its commit-retaining.
        f.run = {};
        auto next = f.context();
        next->stages.licences = [](ReceptionContext& c) { DatabaseRun::writeRegistry(c, 901); };
        receiveReport(*next);
        f.ui.verify();

        const auto seen = f.registriesSeenElsewhere();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 900), 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 901), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 899), c.throws ? 1 : 0);
    }
}
