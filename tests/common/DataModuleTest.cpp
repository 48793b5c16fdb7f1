/*
 * Checks how database connections are configured, opened and reported when they fail, mostly by
 * real attempts: on a temporary database file, a port nobody listens on, a server that stays
 * silent and a Firebird server. The central segment's connection reports failure as a false
 * result, with the text kept in the module, while the expertise connection throws
 * ConnectionFailure. In both, the settings have to be given before the connect call. The last test
 * replaces the driver with a connection that only sleeps and throws, so the wording depends on
 * elapsed time alone.
 */
#include "FirebirdDb.h"
#include "TestSupport.h"
#include "SilentServer.h"
#include "common/ConnectionFailure.h"
#include "common/DataModule.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Native.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::common;

TEST(DataModule, CommandLineUserNameRules)
{
    struct Case { bool domain; std::vector<std::string> args; const char* name; };
    const Case cases[] = {
        {true, {}, ""},
        {true, {"ivanov"}, ""},                 // one argument is not enough
        {true, {"ivanov", "x"}, "ivanov"},
        {true, {"ivanov", "x", "y"}, "ivanov"}, // the first of three or more
        {false, {"ivanov", "x"}, ""},           // outside the domain the command line is not read
    };
    for (const auto& c : cases) {
        // A fresh module for each case, so that a name taken in one cannot show up in the next,
        // where an empty name is expected.
        TDM dm;
        dm.DataModuleCreate(c.domain, c.args);
        EXPECT_EQ(dm.isOmsDomain, c.domain);
        EXPECT_EQ(dm.cmdUserName, c.name) << c.args.size();
    }
}

TEST(DataModule, ReconnectCsBaseNeverThrowsAndReconnects)
{
    test::TempDir dir;
    TDM dm;
    ConnectionSettings settings;
    // The path is well formed but no file stands behind it, so the attempt itself fails and has to
    // come back as false, not as an exception.
    settings.csBasePath = (dir / "missing.fdb").string();
    dm.configure(settings);
    EXPECT_FALSE(dm.reconnectCsBase());

    // An empty path is a failure of the same kind: false, with nothing thrown. The same module is
    // then configured a third time, which shows that earlier failures do not block a later
    // success.
    settings.csBasePath.clear();
    dm.configure(settings);
    EXPECT_FALSE(dm.reconnectCsBase());

    test::createCentralDb(dir / "central.fdb");
    settings.csBasePath = (dir / "central.fdb").string();
    dm.configure(settings);
    ASSERT_TRUE(dm.reconnectCsBase());
    db::Connection* first = dm.CS_base();
    ASSERT_TRUE(first->connected());
    // Called while connected, it disconnects and connects afresh.
    ASSERT_TRUE(dm.reconnectCsBase());
    EXPECT_TRUE(dm.CS_base()->connected());
    dm.disconnectAll();
    // The connection object is still there after disconnectAll, only closed, so asking it for its
    // state remains valid.
    EXPECT_FALSE(dm.CS_base()->connected());
}

// A mistyped, refusing or silent database of the settings file is told so
// that a clerk can act on it: which database, which key names it, whether its
// server refused or did not answer (a local file: did not open), and then the
// driver's words.
TEST(DataModule, AConnectionThatFailsSaysWhichDatabaseSettingAndWhy)
{
    test::TempDir dir;
    const test::SilentServer silent;
    // listenOnLoopback fills in the port it was given and the socket is closed at once, which
    // leaves a port number that refuses connections. The silent server lives until the end of the
    // test, because its port has to stay open for the answerless case.
    int closedPort = 0;
    ::close(test::listenOnLoopback(closedPort)); // nothing listens there now
    const std::string refusing = "127.0.0.1/" + std::to_string(closedPort) + ":/nowhere/expertise.fdb";
    const std::string answerless = "127.0.0.1/" + silent.portText() + ":/nowhere/expertise.fdb";
    const std::string missing = (dir / "нет.fdb").string();
    // Both tails end where the driver's own words begin. Those words are not compared literally,
    // so each expected text stops at this point.
    const std::string whereCs = "Базу задаёт ключ CSbase файла настроек quorin.ini.\nСообщение драйвера: ";
    const std::string whereIb = "Базу задаёт ключ IBDBase файла настроек quorin.ini.\nСообщение драйвера: ";
    const test::FirebirdServer server = test::firebirdServer();
    // The same path serves two cases that differ only in the password: with the server's own
    // password the missing file is reported, with the default one the login is. This tells the two
    // reasons apart on one server.
    const std::string noFile = server.databasePath(dir / "missing.fdb");
    const std::string unknownHost = "nosuchhost.invalid:/nowhere/expertise.fdb";
    struct Case {
        const char* name;
        bool centralSegment;
        std::string path;
        std::string says;
        // Cases that give no password use this one. It is distinctive enough that finding it in a
        // message can only mean that the password was copied there.
        std::string password = "Secret-4711";
    };
    // The seconds in the answerless case are written out as 10, so a change of the connect bound
    // has to be followed here, while the ConnectionFailure test below builds its text from
    // defaultConnectTimeout.
    const Case cases[] = {
        {"IBDBase: a server that refuses", false, refusing,
         "Не удалось подключиться к базе экспертизы " + refusing + ": сервер отказал в подключении. " + whereIb},
        {"IBDBase: a server that does not answer", false, answerless,
         "Не удалось подключиться к базе экспертизы " + answerless + ": сервер не ответил за 10 с. " + whereIb},
        {"IBDBase: a local file that is not there", false, missing,
         "Не удалось подключиться к базе экспертизы " + missing + ": файл базы не открылся. " + whereIb},
        {"IBDBase: a database file the server lacks", false, noFile,
         "Не удалось подключиться к базе экспертизы " + noFile + ": сервер не нашёл или не смог открыть файл базы. " +
             whereIb,
         server.password},
        {"IBDBase: a password the server does not take", false, noFile,
         "Не удалось подключиться к базе экспертизы " + noFile +
             ": сервер не принял имя пользователя или пароль. Их задают ключи FbUser и FbPassword файла настроек "
             "quorin.ini.\nСообщение драйвера: "},
        {"IBDBase: a host name that does not resolve", false, unknownHost,
         "Не удалось подключиться к базе экспертизы " + unknownHost + ": имя сервера не найдено в сети. " + whereIb},
        {"CSbase: a server that refuses", true, refusing,
         "Не удалось подключиться к базе центрального сегмента " + refusing + ": сервер отказал в подключении. " +
             whereCs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDM dm;
        std::string text;
        if (c.centralSegment) {
            ConnectionSettings settings;
            settings.csBasePath = c.path;
            dm.configure(settings);
            EXPECT_FALSE(dm.reconnectCsBase());
            // The reason is read from the module after the failed call, since reconnectCsBase
            // itself returns no more than false.
            text = dm.csBaseFailure();
        } else {
            dm.setExpertiseDatabase(c.path, "SYSDBA", c.password);
            try {
                dm.connectIbdb();
                // Without this a connection that unexpectedly succeeds would skip the catch block
                // and leave only the empty text to fail below, with no hint of the cause.
                ADD_FAILURE() << "connected";
            } catch (const ConnectionFailure& e) {
                text = e.what();
                EXPECT_FALSE(e.driverText().empty());
                // The driver's words have to close the message unchanged, which also makes the
                // size check below meaningful: the text is longer than the fixed part by exactly
                // what the driver said.
                EXPECT_TRUE(text.ends_with(e.driverText())) << text;
            }
        }
        EXPECT_TRUE(text.starts_with(c.says)) << text;
        EXPECT_GT(text.size(), c.says.size()) << text; // the driver's words follow
        EXPECT_EQ(text.find(c.password), std::string::npos);
    }
}

namespace {

// A server's driver that gives up on a silent server when `took` has gone,
// saying no more than a refusal would: the clients count their bound in whole
// seconds and may end up to a second before it.
class GivesUpAfter : public db::Connection {
public:
    explicit GivesUpAfter(std::chrono::steady_clock::duration took) : took_(took) {}
    // Closing is done here because virtual calls made from the base destructor no longer reach the
    // overrides of this class.
    ~GivesUpAfter() override { closeAll(); }
    void connect() override
    {
        // The delay comes before the throw, so the caller measures about `took_` between its call
        // and the failure. The exception text is the same for both cases and cannot give the
        // difference away.
        std::this_thread::sleep_for(took_);
        throw db::DbError("подключение", "", "timeout expired");
    }
    bool connected() const override { return false; }
    db::Engine engine() const override { return db::Engine::PostgreSQL; }
    // This text stands in front of the reason in the expected message, so the two have to be
    // changed together.
    std::string description() const override { return "127.0.0.1:5432/identity"; }

private:
    // connect always throws, so this connection never reaches an open state. The overrides that
    // hand out transactions and statements return null pointers and exist only to make the class
    // concrete.
    void closeNative() override {}
    std::unique_ptr<db::detail::NativeTransaction> beginNative(const db::TransactionOptions&) override { return {}; }
    std::unique_ptr<db::detail::NativeStatement> prepareNative(db::detail::NativeTransaction&,
                                                                const std::string&) override
    {
        return {};
    }
    db::ParamStyle paramStyle() const override { return db::ParamStyle::DollarNumbered; }

    std::chrono::steady_clock::duration took_;
};

} // namespace

// Given up on within the bound's last second, a server was silent; earlier,
// it refused.
TEST(ConnectionFailure, ASilentServerGivenUpOnInTheBoundsLastSecondDidNotAnswer)
{
    using namespace std::chrono_literals;
    const std::string bound = std::to_string(db::defaultConnectTimeout);
    const struct {
        std::chrono::steady_clock::duration took;
        std::string says;
    } cases[] = {
        {std::chrono::seconds(db::defaultConnectTimeout) - 500ms, "сервер не ответил за " + bound + " с"},
        {0s, "сервер отказал в подключении"},
    };
    // The first case really waits for the bound less half a second, so with a bound of 10 it takes
    // 9.5 seconds; the second fails at once.
    for (const auto& c : cases) {
        GivesUpAfter connection(c.took);
        try {
            connectTo(connection, SettingDatabase::Identity);
            ADD_FAILURE() << "connected";
        } catch (const ConnectionFailure& e) {
            // The description before the reason and the full stop after it are part of the search,
            // so a longer or differently placed reason does not match.
            EXPECT_NE(std::string(e.what()).find("127.0.0.1:5432/identity: " + c.says + ". "), std::string::npos)
                << e.what();
        }
    }
}
