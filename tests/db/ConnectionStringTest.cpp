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
        // quoted values may hold ";" and come out in ODBC braces
        AdoCase{"Provider=SQLOLEDB.1;Data Source=tcp:srv01;Initial Catalog=Acts;User ID=sa;Password=\"a;b}c\"",
                "Driver=FreeTDS;Server=srv01;Port=1433;Database=Acts;UID=sa;PWD={a;b}}c};TDS_Version=7.4;"},
        AdoCase{"Provider=SQLOLEDB.1;Data Source=(local);Initial Catalog=Acts",
                "Driver=FreeTDS;Server=localhost;Port=1433;Database=Acts;TDS_Version=7.4;"},
        // already ODBC: unchanged
        AdoCase{"Driver=FreeTDS;Server=srv01;Database=Acts;UID=sa;PWD=x;",
                "Driver=FreeTDS;Server=srv01;Database=Acts;UID=sa;PWD=x;"},
        AdoCase{"DSN=acts;UID=sa;PWD=x", "DSN=acts;UID=sa;PWD=x"},
        AdoCase{"driver={PostgreSQL Unicode};server=127.0.0.1", "driver={PostgreSQL Unicode};server=127.0.0.1"}));

TEST(ConnectionString, MasksPasswordsWhereverTheyStand)
{
    EXPECT_EQ(maskConnectionSecrets("Driver=FreeTDS;Server=s;UID=sa;PWD=secret;"),
              "Driver=FreeTDS;Server=s;UID=sa;PWD=***;");
    EXPECT_EQ(maskConnectionSecrets("Password=\"a;b\";User ID=sa"), "Password=***;User ID=sa");
    EXPECT_EQ(maskConnectionSecrets("pwd={x;y}}z}; Server=s"), "pwd=***; Server=s");
    EXPECT_EQ(maskConnectionSecrets("Server=s"), "Server=s");
}

} // namespace
