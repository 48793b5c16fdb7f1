#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorin::db {

// A database through unixODBC with a DSN-less connection string
// ("Driver=FreeTDS;Server=...;Database=...;UID=...;PWD=...;"). Texts travel
// as UTF-16, so the driver's own code page does not matter. Procedures are
// called with the escape "{CALL name(:a, :b)}". The login, and the driver's
// requests other than statements, wait `connectTimeout` seconds at most; a
// driver that keeps no bound of its own is left 5 s later.
std::unique_ptr<Connection> odbcConnection(std::string connectionString,
                                           int connectTimeout = defaultConnectTimeout);

// Maps an ADO connection string of the MS SQL provider ("Provider=SQLOLEDB.1;
// Data Source=host;Initial Catalog=db;User ID=u;Password=p;...") to FreeTDS
// ODBC keys ("Driver=FreeTDS;Server=host;Port=1433;Database=db;UID=u;PWD=p;
// TDS_Version=7.4;"). "host,port" gives the port; "host\instance" names the
// instance and leaves the port to the server. A string that is already ODBC
// (it has Driver= or DSN=) comes back unchanged; other ADO keys are dropped.
// Values are written as the FreeTDS driver reads them (braced when they hold
// ";" or start with "{", nothing doubled inside); a value that it cannot read
// as one value (one holding "};" or a zero byte) is refused with a
// ConnectionStringError naming its key.
std::string translateAdoConnectionString(std::string_view ado);

class ConnectionStringError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The connection string with the values of PWD= and Password= replaced by
// "***", for messages: every value that a reader honouring quotes, the
// FreeTDS driver, or a reader knowing no quotes at all would take for one.
std::string maskConnectionSecrets(std::string_view connectionString);

} // namespace quorin::db
