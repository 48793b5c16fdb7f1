// Waits on a server that stops answering: the identity database's statements
// end after their bound, and a watched wait is given up at once by its
// watcher, on PostgreSQL and on a Firebird server alike.

#include "DbBackends.h"
#include "FirebirdDb.h"
#include "FreezingProxy.h"
#include "Processes.h"
#include "SilentServer.h"
#include "TestSupport.h"

#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Postgres.h"
#include "platform/db/ServerWait.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <atomic>

using namespace quorin;
using namespace quorin::db;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The margin of every wait for a loaded machine (the sanitizer build); past
// it the proxy is let go, which ends a wait that has no bound of its own.
constexpr auto margin = 20s;

std::unique_ptr<test::FreezingProxy> proxyOfTestPg()
{
    const auto params = PgParams::fromConnInfo(test::pgConnInfo());
    return std::make_unique<test::FreezingProxy>(params.host, std::stoi(params.port));
}

std::unique_ptr<Connection> pgThrough(const test::FreezingProxy& proxy, int statementTimeout)
{
    auto params = PgParams::fromConnInfo(test::pgConnInfo());
    params.host = "127.0.0.1";
    params.port = proxy.portText();
    params.statementTimeout = statementTimeout;
    auto c = postgresConnection(params);
    c->connect();
    return c;
}

struct Outcome {
    std::string error;     // what the statement ended with
    bool dbError = false;  // a DbError
    DbErrorKind kind = DbErrorKind::Other;
    Clock::duration took{};
};

// Runs a statement in a thread of its own while the test waits for it up to
// `within`; then the proxy goes, which ends the wait of a statement that has
// no bound. `watcher` watches the statement's waits.
Outcome runAgainst(std::unique_ptr<test::FreezingProxy>& proxy, std::chrono::seconds within,
                   const std::function<void()>& statement, WaitWatcher* watcher = nullptr)
{
    const auto start = Clock::now();
    auto run = std::async(std::launch::async, [&]() -> Outcome {
        std::optional<WatchedWaits> watched;
        if (watcher)
            watched.emplace(*watcher);
        Outcome o;
        try {
            statement();
            o.error = "the statement ended without an error";
        } catch (const DbError& e) {
            o.error = e.engineMessage();
            o.dbError = true;
            o.kind = e.kind();
        } catch (const std::exception& e) {
            o.error = e.what();
        }
        o.took = Clock::now() - start;
        return o;
    });
    const bool ended = run.wait_for(within) == std::future_status::ready;
    if (!ended)
        proxy.reset();
    Outcome o = run.get();
    EXPECT_TRUE(ended) << "the statement waited past " << within.count() << " s: " << o.error;
    return o;
}

// What a watcher throws to give a wait up.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped by the watcher") {}
};

// Gives the waits up once told to (from any thread), as a close or a
// termination signal does, and counts what it hears.
class StoppingWatcher final : public WaitWatcher {
public:
    void waitBegins() override { ++begun; }
    void waitGoesOn() override
    {
        ++heard;
        if (stop)
            throw Stopped();
    }
    bool givingUp() const override { return stop; }
    int begun = 0;
    int heard = 0;
    std::atomic<bool> stop{false};
};

std::unique_ptr<test::FreezingProxy> proxyOfFbServer()
{
    const auto server = test::firebirdServer();
    return std::make_unique<test::FreezingProxy>(server.host, server.port);
}

// A fresh expertise database on the test Firebird server, through the proxy.
std::unique_ptr<Connection> fbThrough(const test::FreezingProxy& proxy)
{
    static test::TempDir dir;
    static int made = 0;
    const auto file = dir / ("waits" + std::to_string(++made) + ".fdb");
    test::createExpertiseDb(file);
    const auto server = test::firebirdServer();
    auto c = firebirdConnection({"127.0.0.1/" + proxy.portText() + ":" + file.string(), server.user, server.password, 1});
    c->connect();
    return c;
}

// A statement that keeps a Firebird server busy for minutes.
constexpr const char* longStatement = "execute block returns (n integer) as\n"
                                      "declare i integer = 0;\n"
                                      "begin\n"
                                      "  while (i < 2000000000) do i = i + 1;\n"
                                      "  n = i;\n"
                                      "  suspend;\n"
                                      "end";

} // namespace

// The identity server answers the connection and a first statement, then its
// process stops answering: the next statement ends after its bound with a
// lost connection, which is let go; connecting again makes it anew.
TEST(ServerWait, APostgresStatementWithoutAnAnswerEndsAfterItsBound)
{
    QUORIN_REQUIRE_PG();
    constexpr int bound = 2;
    auto proxy = proxyOfTestPg();
    auto c = pgThrough(*proxy, bound);
    {
        Transaction tr(*c);
        EXPECT_EQ(Statement(tr, "select 1", "first").scalar().toInt(), 1);
        // An answer that keeps coming, a notice a second, ends past the bound
        // uncut: the bound counts from the last bytes the server sent.
        const auto start = Clock::now();
        EXPECT_NO_THROW(Statement(tr, "do $$ begin for i in 1..4 loop raise notice '%', i; perform pg_sleep(1); "
                                      "end loop; end $$",
                                  "trickle")
                            .execute());
        EXPECT_GE(Clock::now() - start, std::chrono::seconds(bound) + 1s);
    }
    proxy->freeze();
    const Outcome o = runAgainst(proxy, std::chrono::seconds(bound) + margin, [&] {
        Transaction tr(*c);
        Statement(tr, "select 2", "second").scalar();
    });
    EXPECT_TRUE(o.dbError) << o.error;
    EXPECT_EQ(o.kind, DbErrorKind::ConnectionLost);
    EXPECT_EQ(o.error, "сервер не ответил за 2 с");
    EXPECT_GE(o.took, std::chrono::seconds(bound) - 100ms); // it waited for the server
    EXPECT_FALSE(c->connected());
    if (!proxy)
        return;
    // A new process of the server answers again.
    c->connect();
    Transaction tr(*c);
    EXPECT_EQ(Statement(tr, "select 3", "third").scalar().toInt(), 3);
}

// A Firebird server whose process hangs: a call that waits on it ends with a
// lost connection once the server has not answered a new attachment either,
// within seconds and with nobody watching; what follows fails at once.
TEST(ServerWait, AFirebirdServerThatStopsIsGivenUpWithinSeconds)
{
    QUORIN_REQUIRE_FB_SERVER();
    auto proxy = proxyOfFbServer();
    auto c = fbThrough(*proxy);
    Transaction tr(*c);
    EXPECT_EQ(Statement(tr, "select 1 from rdb$database", "first").scalar().toInt(), 1);
    proxy->freezeAll();
    // 2 s of waiting, 5 s for the new attachment, and the margin.
    const Outcome o = runAgainst(proxy, 7s + margin, [&] {
        Statement(tr, "select 2 from rdb$database", "second").scalar();
    });
    EXPECT_TRUE(o.dbError) << o.error;
    EXPECT_EQ(o.kind, DbErrorKind::ConnectionLost);
    EXPECT_EQ(o.error, "сервер перестал отвечать: он не ответил ни на запрос, ни на новое подключение");
    EXPECT_GE(o.took, 6s);
    const Outcome after = runAgainst(proxy, margin, [&] {
        tr.rollback();
        Statement(tr, "select 3 from rdb$database", "third").scalar();
    });
    EXPECT_TRUE(after.dbError) << after.error;
    EXPECT_LT(after.took, 5s);
}

// A watched wait on a server that has stopped answering, given up by its
// watcher (as a close or a signal does): what the watcher throws ends the
// statement as thrown, at once and long before any bound; the connection is
// let go (Firebird: once the server has not taken the cancel at once).
TEST(ServerWait, AWatcherGivesUpAWaitOnAFrozenServer)
{
    struct Case {
        const char* engine;
        const char* from; // a table of one row
        std::function<std::unique_ptr<test::FreezingProxy>()> proxy;
        std::function<std::unique_ptr<Connection>(const test::FreezingProxy&)> connect;
    };
    const Case cases[] = {
        {"PostgreSQL", "(values (0)) t", proxyOfTestPg,
         [](const test::FreezingProxy& p) { return pgThrough(p, defaultStatementTimeout); }},
        {"Firebird server", "rdb$database", proxyOfFbServer, fbThrough},
    };
    QUORIN_REQUIRE_PG();
    QUORIN_REQUIRE_FB_SERVER();
    for (const auto& e : cases) {
        SCOPED_TRACE(e.engine);
        auto proxy = e.proxy();
        auto c = e.connect(*proxy);
        StoppingWatcher watcher;
        {
            // Watched waits that end by themselves: the statements' own answers.
            WatchedWaits watched(watcher);
            Transaction tr(*c);
            EXPECT_EQ(Statement(tr, std::string("select 1 from ") + e.from, "first").scalar().toInt(), 1);
        }
        EXPECT_GE(watcher.begun, 1);
        proxy->freeze();
        std::thread stop([&watcher] {
            std::this_thread::sleep_for(300ms);
            watcher.stop = true;
        });
        const Outcome o = runAgainst(
            proxy, margin,
            [&] {
                Transaction tr(*c);
                Statement(tr, std::string("select 2 from ") + e.from, "second").scalar();
            },
            &watcher);
        stop.join();
        EXPECT_EQ(o.error, "stopped by the watcher");
        EXPECT_FALSE(o.dbError);
        EXPECT_GE(watcher.heard, 1);
        EXPECT_LT(o.took, 1500ms); // given up at 300 ms; the margin is for a loaded machine
        // What follows on the connection fails at once instead of waiting.
        const Outcome after = runAgainst(proxy, margin, [&] {
            Transaction tr(*c);
            Statement(tr, std::string("select 3 from ") + e.from, "third").scalar();
        });
        EXPECT_TRUE(after.dbError) << after.error;
        EXPECT_LT(after.took, 5s);
        c->disconnect();
    }
}

// A Firebird server busy with a long statement answers a new attachment, so
// its call goes on past the moment the server is asked; given up by its
// watcher, the statement is cancelled at the server and the connection
// stays for the next one.
TEST(ServerWait, ABusyFirebirdServerIsNeverCutAndTakesTheCancel)
{
    QUORIN_REQUIRE_FB_SERVER();
    auto proxy = proxyOfFbServer();
    auto c = fbThrough(*proxy);
    StoppingWatcher watcher;
    std::thread stop([&watcher] {
        std::this_thread::sleep_for(3500ms); // past the first look at the server, at 2 s
        watcher.stop = true;
    });
    const Outcome o = runAgainst(
        proxy, margin,
        [&] {
            Transaction tr(*c);
            Statement(tr, longStatement, "long").scalar();
        },
        &watcher);
    stop.join();
    EXPECT_EQ(o.error, "stopped by the watcher");
    EXPECT_GE(o.took, 3500ms);
    EXPECT_LT(o.took, 5500ms); // the server took the cancel: the connection was not cut
    Transaction tr(*c);
    EXPECT_EQ(Statement(tr, "select 1 from rdb$database", "after").scalar().toInt(), 1);
}

// A Firebird server busy with a long statement, whose process hangs once it
// has answered the first packet of the first question to it (whether it
// answers a new connection): the question ends within its bound all the
// same, the server is asked again while the call lasts, and the call is cut.
TEST(ServerWait, AFirebirdServerThatStopsWhileAskedIsAskedAgainAndGivenUp)
{
    QUORIN_REQUIRE_FB_SERVER();
    auto proxy = proxyOfFbServer();
    auto c = fbThrough(*proxy);
    proxy->freezeAllOnceAnswered(2); // the first question's connection
    // 2 s to the first question, 5 s for it, 5 s for the next, and the margin.
    const Outcome o = runAgainst(proxy, 12s + margin, [&] {
        Transaction tr(*c);
        Statement(tr, longStatement, "long").scalar();
    });
    EXPECT_TRUE(o.dbError) << o.error;
    EXPECT_EQ(o.kind, DbErrorKind::ConnectionLost);
    EXPECT_EQ(o.error, "сервер перестал отвечать: он не ответил ни на запрос, ни на новое подключение");
}

// A connection's own wait on a server that accepts and never answers, given
// up by its watcher (as a close or a signal does): what the watcher threw
// comes out, at once, long before the connection's bound; on a Firebird
// server once the client's own bound has ended the attempt, the watcher
// hearing of the wait until then.
TEST(ServerWait, AWatcherGivesUpAConnectionsWaitForASilentServer)
{
    constexpr int fbBound = 3;
    struct Case {
        const char* engine;
        std::function<std::unique_ptr<Connection>(const test::SilentServer&)> make;
        bool atOnce;
    };
    const Case cases[] = {
        {"PostgreSQL",
         [](const test::SilentServer& s) { return dbtest::postgresAt(s.portText(), "x", defaultConnectTimeout); },
         true},
        {"Firebird server", [](const test::SilentServer& s) { return dbtest::firebirdAt(s.portText(), "x", fbBound); },
         false},
        {"ODBC, FreeTDS",
         [](const test::SilentServer& s) { return dbtest::freeTdsAt(s.portText(), "x", defaultConnectTimeout); },
         true},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.engine);
        auto server = std::make_unique<test::SilentServer>();
        std::shared_ptr<Connection> c = e.make(*server);
        static StoppingWatcher watcher; // outlives an attempt left waiting
        watcher.stop = false;
        watcher.heard = 0;
        std::thread stop([&] {
            if (test::waitFor([&] { return server->accepted() > 0; }, margin))
                std::this_thread::sleep_for(300ms);
            watcher.stop = true;
        });
        const auto start = Clock::now();
        const auto failure = dbtest::connectWithin(c, margin, &watcher);
        stop.join();
        ASSERT_TRUE(failure) << "the connection still waits";
        try {
            if (*failure)
                std::rethrow_exception(*failure);
            ADD_FAILURE() << "connected";
        } catch (const std::exception& x) {
            EXPECT_STREQ(x.what(), "stopped by the watcher");
        }
        const auto took = Clock::now() - start;
        if (e.atOnce) {
            EXPECT_LT(took, std::chrono::seconds(defaultConnectTimeout) - 2s);
        } else {
            EXPECT_GE(took, std::chrono::seconds(fbBound) - 100ms);
            EXPECT_GE(watcher.heard, 10); // about every 50 ms while it was waited out
        }
        EXPECT_FALSE(c->connected());
    }
}
