#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Postgres.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::common {

// Where the data module's connections go and as whom. Passwords have no
// built-in value; the user names default to the ones the databases were set
// up with.
struct ConnectionSettings {
    std::string csBasePath;        // CSbase: the central segment database
    std::string firebirdUser = "SYSDBA";
    std::string firebirdPassword;  // both Firebird databases
    std::string aktConStr;         // the acts database (ADO-style or ODBC)
    std::string identityHost;      // the identity database's server
    std::string identityPort = "5432";
    std::string identityDatabase = "identity";
    std::string identityUser = "postgres";
    std::string identityPassword;
    int identityStatementTimeout = db::defaultStatementTimeout; // seconds a look-up waits for an answer
};

// The domain of the fund's network: a start there takes its user name from
// the command line and records it.
inline constexpr std::string_view omsDomain = "OMS";

// The user name that a start in the "OMS" domain takes from the command line:
// the first argument when there are at least two; otherwise, and outside the
// domain, empty. `args` leaves out the program's own name.
std::string commandLineUserName(bool isOmsDomain, const std::vector<std::string>& args);

// The data module: the program's connections (the expertise database, which
// the main window opens; the central segment, acts and identity databases)
// and the few values of the start that the whole program reads. The local SQL
// over DBF files needs no session and asks no questions, so nothing of that
// kind is set up here.
class TDM {
public:
    TDM() = default;

    // The start-up steps: the domain test and the command line.
    void DataModuleCreate(bool omsDomainUser, const std::vector<std::string>& args);

    // Points the expertise connection at a database (closing the one it had);
    // the connection is made unconnected. SQL dialect 1.
    void setExpertiseDatabase(const std::string& path, const std::string& user, const std::string& password);
    // The expertise database; null until it is set. Runs open transactions
    // of their own on it.
    db::Connection* ibdb() { return ibdb_.get(); }
    // Connects it when it is not; a ConnectionFailure naming IBDBase when it
    // cannot.
    void connectIbdb();
    const std::string& ibdbPath() const { return ibdbPath_; }

    // Points the other connections at their databases (from the settings file).
    void configure(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const { return settings_; }

    // (Re)connects the central segment database with freshly set login
    // parameters; true when connected. Never throws: why the last attempt
    // failed is csBaseFailure() (empty when it did not fail).
    bool reconnectCsBase();
    const std::string& csBaseFailure() const { return csBaseFailure_; }

    // Rebuilds the acts connection from a connection string (ADO-style
    // strings are translated for the ODBC driver); empty clears it. A string
    // the driver could not read as written leaves no connection, and
    // actsRefusal() says which key.
    void setActsConnectionString(const std::string& aktConStr);
    const std::string& actsRefusal() const { return actsRefusal_; }

    // The connections; the identity connection is made on first use.
    db::Connection* CS_base() { return csBase_.get(); }
    db::Connection* con1() { return con1_.get(); }
    db::Connection& conPgIdentity();
    bool hasCsBasePath() const { return !settings_.csBasePath.empty(); }

    // Disconnects everything (the main window's close).
    void disconnectAll();

    bool actsDbOn = false;          // the acts database may be used
    std::string caseDbPath;         // VetrokasPath
    bool caseDbPathChanged = false; // written back when the main window closes
    bool isOmsDomain = false;
    std::string cmdUserName;

    // Facts of the start that the runs print and compare.
    std::string programVersion;
    std::string versionLine;
    std::string excelTemplateDir;
    std::string computerName; // upper-cased

private:
    ConnectionSettings settings_;
    std::string ibdbPath_; // IBDBase
    std::unique_ptr<db::Connection> ibdb_;
    std::unique_ptr<db::Connection> csBase_;
    std::string csBaseFailure_;
    std::unique_ptr<db::Connection> con1_;
    std::string actsRefusal_;
    std::unique_ptr<db::Connection> identity_;
};

} // namespace quorin::common
