/*
 * Runs the key-making procedures and triggers of a fresh expertise database and checks that rows
 * get their keys and derived columns. Keys from the procedures are bound into a registry, then
 * into a stay and an operation that refer to it, and finally into the oncology procedure. All
 * steps share one transaction, so each reads what the earlier ones wrote before anything is
 * committed.
 */
#include "FirebirdDb.h"
#include "TestSupport.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

using namespace quorin;

// The key procedures and triggers of the expertise database, through the
// program's own database layer.
TEST(ExpertiseKeys, RegistriesCasesAndRowsGetTheirKeys)
{
    // Declared before the connection, so the connection is destroyed first and the database file
    // is closed before its folder goes.
    test::TempDir dir;
    test::createExpertiseDb(dir / "e.fdb");
    auto conn = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
    conn->connect();
    db::Transaction tr(*conn);

    const auto repn1 = db::Statement(tr, "execute procedure GETREPN", "key").one()["RREPN"].toInt();
    const auto repn2 = db::Statement(tr, "execute procedure GETREPN", "key").one()["RREPN"].toInt();
    // Registry numbers must grow from call to call; for the case keys below it is enough that they
    // differ.
    EXPECT_LT(repn1, repn2);
    const auto ill1 = db::Statement(tr, "execute procedure GETID_ILL", "key").one()["RID_ILL"].toInt();
    const auto ill2 = db::Statement(tr, "execute procedure GETID_ILL", "key").one()["RID_ILL"].toInt();
    EXPECT_NE(ill1, ill2);

    db::Statement(tr, "insert into reports (repn, oplat, tip_stac, inogor, date_beg, date_end) "
                      "values (:repn, 1, 1, '0', :b, :e)", "registry")
        .set("repn", repn1).set("b", DateTime::fromDate(2024, 3, 1)).set("e", DateTime::fromDate(2024, 3, 31)).execute();
    const auto report = db::Statement(tr, "select * from reports where repn = :repn", "read").set("repn", repn1).one();
    // The insert names neither the month, the year nor SEE1, so these values must come from the
    // database: 01.03.2024 to 31.03.2024 gives 3 and 2024.
    EXPECT_EQ(report["MONTH_N"].toInt(), 3);
    EXPECT_EQ(report["YEAR_N"].toInt(), 2024);
    EXPECT_EQ(report["SEE1"].toInt(), 0);

    db::Statement(tr, "insert into mtl (id_ill, repn, nom_mtl) values (:ill, :repn, 1)", "stay")
        .set("ill", ill1).set("repn", repn1).execute();
    db::Statement(tr, "insert into operat (id, id_ill, repn) values (null, :ill, :repn)", "operation")
        .set("ill", ill1).set("repn", repn1).execute();
    // The stay left its id out and the operation passed an explicit null; both must end up with a
    // key. No where clause is needed, since each table holds just the row inserted here.
    EXPECT_FALSE(db::Statement(tr, "select id from mtl", "read").scalar().isNull());
    EXPECT_FALSE(db::Statement(tr, "select id from operat", "read").scalar().isNull());

    db::Statement call(tr, "execute procedure NEW_ONCOLOGY(:IN_ID_ILL, :IN_NOM_MTL, :IN_REPN, :IN_ID_CAUSE, "
                                        ":IN_ID_STAGE, :IN_ID_TUMOR, :IN_ID_NODUS, :IN_ID_METAS, :IN_DIST_METAS, "
                                        ":IN_DOSE, :IN_FRACTIONS, :IN_WEIGHT, :IN_HEIGHT, :IN_BSA)", "onco");
    call.clearParams();
    // Only two of the fourteen parameters get a value; the procedure must still return a key with
    // the rest unset.
    call.set("IN_ID_ILL", ill1).set("IN_NOM_MTL", 1);
    EXPECT_FALSE(call.one()["OUT_ID_ONCO"].isNull());
    tr.commit();
}
