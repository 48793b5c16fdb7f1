// PostgreSQL's own settings: the client encoding.

#include "TestSupport.h"

#include "platform/db/DbError.h"
#include "platform/db/Postgres.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::db;

// Sends a Cyrillic text to the server and reads it back joined to another, under a UTF8 and a
// WIN1251 client encoding, expecting the same UTF-8 result from both. The encoding is set in the
// parameters before the connection is made, and connect() must throw DbError for KOI8R.
TEST(Postgres, TextsStayUtf8InsideWhateverTheClientEncoding)
{
    QUORIN_REQUIRE_PG();
    for (const char* encoding : {"UTF8", "WIN1251"}) {
        auto params = PgParams::fromConnInfo(test::pgConnInfo());
        params.clientEncoding = encoding;
        auto c = postgresConnection(params);
        c->connect();
        Transaction tr(*c);
        const Row r = Statement(tr, "select :s || ' — Ёж' as t, length(:s) as n", "encoding").set("s", "Пётр").one();
        EXPECT_EQ(r["t"].toText(), "Пётр — Ёж") << encoding;
        EXPECT_EQ(r["n"].toInt(), 4) << encoding; // characters, so the server read the text right
    }
    auto params = PgParams::fromConnInfo(test::pgConnInfo());
    params.clientEncoding = "KOI8R";
    EXPECT_THROW(postgresConnection(params)->connect(), DbError);
}
