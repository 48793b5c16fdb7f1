#include "FirebirdDb.h"
#include "TestSupport.h"
#include "common/DataModule.h"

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
    settings.csBasePath = (dir / "missing.fdb").string();
    dm.configure(settings);
    EXPECT_FALSE(dm.reconnectCsBase());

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
    EXPECT_FALSE(dm.CS_base()->connected());
}
