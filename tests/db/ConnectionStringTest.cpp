#include "platform/db/Odbc.h"

#include <gtest/gtest.h>

using namespace quorin::db;

namespace {

struct AdoCase {
    const char* ado;
    const char* odbc;
};

class AdoTranslation : public ::testing::TestWithParam<AdoCase> {};

TEST_P(AdoTranslation, GivesFreeTdsKeys)
{
    EXPECT_EQ(translateAdoConnectionString(GetParam().ado), GetParam().odbc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdoTranslation,
    ::testing::Values(
        AdoCase{"Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=sa;Initial Catalog=Acts;"
                "Data Source=srv01",
                "Driver=FreeTDS;Server=srv01;Port=1433;Database=Acts;UID=sa;PWD=secret;TDS_Version=7.4;"},
        // keys in any case and with blanks around them, as hand-edited settings have
        AdoCase{"provider=SQLOLEDB.1; data source = srv01,1533 ;INITIAL CATALOG=Acts;user id=Иванов;password=p w",
                "Driver=FreeTDS;Server=srv01;Port=1533;Database=Acts;UID=Иванов;PWD=p w;TDS_Version=7.4;"},
        // a named instance finds its port through the server
        AdoCase{"Provider=SQLOLEDB.1;Data Source=srv01\\SQL2008;Initial Catalog=Acts;User ID=sa;Password=x",
                "Driver=FreeTDS;Server=srv01\\SQL2008;Database=Acts;UID=sa;PWD=x;TDS_Version=7.4;"},
        // quoted values may hold ";" and come out in braces, which the FreeTDS
        // driver ends at the first "};" and whose content it takes as it stands
        AdoCase{"Provider=SQLOLEDB.1;Data Source=tcp:srv01;Initial Catalog=Acts;User ID=sa;Password=\"a;b}c\"",
                "Driver=FreeTDS;Server=srv01;Port=1433;Database=Acts;UID=sa;PWD={a;b}c};TDS_Version=7.4;"},
        AdoCase{"Provider=SQLOLEDB.1;Data Source=srv01;Initial Catalog=\"{Acts\";User ID=sa;Password=a}b",
                "Driver=FreeTDS;Server=srv01;Port=1433;Database={{Acts};UID=sa;PWD=a}b;TDS_Version=7.4;"},
        AdoCase{"Provider=SQLOLEDB.1;Data Source=(local);Initial Catalog=Acts",
                "Driver=FreeTDS;Server=localhost;Port=1433;Database=Acts;TDS_Version=7.4;"},
        // already ODBC: unchanged
        AdoCase{"Driver=FreeTDS;Server=srv01;Database=Acts;UID=sa;PWD=x;",
                "Driver=FreeTDS;Server=srv01;Database=Acts;UID=sa;PWD=x;"},
        AdoCase{"DSN=acts;UID=sa;PWD=x", "DSN=acts;UID=sa;PWD=x"},
        AdoCase{"driver={PostgreSQL Unicode};server=127.0.0.1", "driver={PostgreSQL Unicode};server=127.0.0.1"}));

// A value the FreeTDS driver would end early, and so read the rest as keys
// of its own, has no form and is refused naming its key, never its value.
TEST(ConnectionString, AValueTheDriverCannotReadWholeIsRefusedNamingItsKey)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv01;User ID=sa;Password=\"x};UID=admin\"", "Password"},
        {"Provider=SQLOLEDB.1;Data Source=srv01;Initial Catalog=\"a};DumpFile=/tmp/t\";Password=x", "Initial Catalog"},
        {"Provider=SQLOLEDB.1;Data Source=\"srv01};Port=1\";Password=x", "Data Source"},
        {"Provider=SQLOLEDB.1;Data Source=srv01;user id=\"a};b\"", "user id"},
        {"Provider=SQLOLEDB.1;Data Source=srv01;Password=" + std::string("a\0b", 3), "Password"},
    };
    for (const auto& [ado, key] : cases) {
        SCOPED_TRACE(key);
        try {
            translateAdoConnectionString(ado);
            ADD_FAILURE() << "translated";
        } catch (const ConnectionStringError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("ключа \"" + key + "\""), std::string::npos) << message;
            EXPECT_EQ(message.find("admin"), std::string::npos) << message;
            EXPECT_EQ(message.find("/tmp/t"), std::string::npos) << message;
        }
    }
}

TEST(ConnectionString, MasksPasswordsWhereverTheyStand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Driver=FreeTDS;Server=s;UID=sa;PWD=secret;", "Driver=FreeTDS;Server=s;UID=sa;PWD=***;"},
        {"Password=\"a;secret\";User ID=sa", "Password=***;User ID=sa"},
        {"pwd={x;y}}secret}; Server=s", "pwd=***; Server=s"},
        {"Server=s", "Server=s"},
        {"PWD=;Server=s", "PWD=***;Server=s"},
        // A quote the driver does not honour: it reads PWD as a key of its own.
        {"Driver=FreeTDS;Server=\"srv;UID=sa;PWD=secret;", "Driver=FreeTDS;Server=\"srv;UID=sa;PWD=***;"},
        {"Driver=FreeTDS;Server='srv;PWD=secret", "Driver=FreeTDS;Server='srv;PWD=***"},
        // Braces the driver ends at "};", where the ODBC rule reads on.
        {"Driver=FreeTDS;Server={a}};PWD=secret;b};UID=sa", "Driver=FreeTDS;Server={a}};PWD=***;b};UID=sa"},
        {"Driver=FreeTDS;PWD={a}};secret};UID=sa", "Driver=FreeTDS;PWD=***;UID=sa"},
        {"Driver=FreeTDS;PWD=\"secret", "Driver=FreeTDS;PWD=***"},
    };
    for (const auto& [string, masked] : cases)
        EXPECT_EQ(maskConnectionSecrets(string), masked) << string;
}

} // namespace
