#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>
#include <string_view>

namespace quorin::db {

// A database through unixODBC with a DSN-less connection string
// ("Driver=FreeTDS;Server=...;Database=...;UID=...;PWD=...;"). Texts travel
// as UTF-16, so the driver's own code page does not matter. Procedures are
// called with the escape "{CALL name(:a, :b)}".
std::unique_ptr<Connection> odbcConnection(std::string connectionString);

// Maps an ADO connection string of the MS SQL provider ("Provider=SQLOLEDB.1;
// Data Source=host;Initial Catalog=db;User ID=u;Password=p;...") to FreeTDS
// ODBC keys ("Driver=FreeTDS;Server=host;Port=1433;Database=db;UID=u;PWD=p;
// TDS_Version=7.4;"). "host,port" gives the port; "host\instance" names the
// instance and leaves the port to the server. A string that is already ODBC
// (it has Driver= or DSN=) comes back unchanged; other ADO keys are dropped.
std::string translateAdoConnectionString(std::string_view ado);

// The connection string with the values of PWD= and Password= replaced by
// "***", for messages.
std::string maskConnectionSecrets(std::string_view connectionString);

} // namespace quorin::db
