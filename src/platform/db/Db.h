#pragma once

// The program's database layer: one small query API over Firebird (the
// expertise and central-segment databases), PostgreSQL (the identity
// database), ODBC (the acts database) and SQLite (local SQL over DBF files).
//
//   auto db = firebirdConnection({path, "SYSDBA", password, 1});
//   db->connect();
//   Transaction tr(*db);                       // starts with its first statement
//   Statement upd(tr, kUpdateCase, "Запись санкций");
//   upd.set("id_ill", caseId).set("sum_mek", sum).execute();
//   Statement sel(tr, "select * from stacion where repn = :repn", "Проверка");
//   sel.set("repn", repn);
//   for (sel.open(); sel.next();) use(sel.row()["ID_ILL"].toInt());
//   tr.commit();                               // left without it, the guard rolls back
//   Transaction list(*db, {Isolation::ReadCommitted, true}); // read-only, sees others' commits
//
// Parameters are ":name" (one name used twice is one value); rows are read by
// field name without regard to case; one()/maybeOne()/all()/scalar()/execute()
// state the rows expected. Failures are DbError (step, SQL and the engine's
// message, never parameter values; kind() tells a lost connection from a broken
// constraint from the rest) and ValueError (NULL or unconvertible reads).
// Statements of one SQL text share the engine's prepared statement on their
// connection, so a statement made anew in a loop is not prepared anew. A value
// with more decimals than its NUMERIC column is rounded half away from zero.

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Row.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"
