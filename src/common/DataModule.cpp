/*
 * Owns the program's four database connections and replaces them when their settings change.
 * Replacing destroys the old object, so a pointer or reference obtained earlier from an accessor
 * must not be used afterwards. The expertise path has to be set before connectIbdb(), and
 * configure() has to come before reconnectCsBase() and conPgIdentity(), which read the settings it
 * stores.
 */
#include "common/DataModule.h"

#include "common/ConnectionFailure.h"
#include "common/RunAborted.h"

#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/os/TerminationSignals.h"

#include <stdexcept>

namespace quorin::common {

std::string commandLineUserName(bool isOmsDomain, const std::vector<std::string>& args)
{
    if (!isOmsDomain || args.size() < 2)
        return "";
    return args[0];
}

void TDM::DataModuleCreate(bool omsDomainUser, const std::vector<std::string>& args)
{
    isOmsDomain = omsDomainUser;
    cmdUserName = commandLineUserName(isOmsDomain, args);
}

void TDM::setExpertiseDatabase(const std::string& path, const std::string& user, const std::string& password)
{
    if (ibdb_)
        ibdb_->disconnect();
    ibdb_.reset();
    ibdbPath_ = path;
    ibdb_ = db::firebirdConnection({path, user, password, 1});
}

void TDM::connectIbdb()
{
    if (!ibdb_)
        throw std::logic_error("the expertise database is not set");
    if (ibdb_->connected())
        return;
    connectTo(*ibdb_, SettingDatabase::Expertise);
    os::keepTerminationSignals(); // the embedded engine may have put its handlers in place of ours
}

void TDM::configure(const ConnectionSettings& settings)
{
    // Both connections are dropped because they carry the old settings. The identity one is built
    // again on its next use, while CS_base() stays null until reconnectCsBase() runs.
    if (csBase_)
        csBase_->disconnect();
    csBase_.reset();
    if (identity_)
        identity_->disconnect();
    identity_.reset();
    settings_ = settings;
    setActsConnectionString(settings.aktConStr);
}

bool TDM::reconnectCsBase()
{
    csBaseFailure_.clear();
    try {
        if (csBase_)
            csBase_->disconnect();
        // The login parameters are set anew before every connection.
        csBase_ = db::firebirdConnection(
            {settings_.csBasePath, settings_.firebirdUser, settings_.firebirdPassword, 3});
        // The object already exists here, so an empty path leaves CS_base() non-null but
        // unconnected, with no failure text.
        if (settings_.csBasePath.empty())
            return false;
        connectTo(*csBase_, SettingDatabase::CentralSegment);
        os::keepTerminationSignals(); // the embedded engine may have put its handlers in place of ours
        return csBase_->connected();
    } catch (const RunAborted&) {
        // This handler must stay ahead of the others, which would turn the abort into a plain
        // false and let the run go on.
        throw; // a close or a signal left the wait: the run stops
    } catch (const std::exception& e) {
        csBaseFailure_ = e.what();
        return false;
    } catch (...) {
        return false;
    }
}

void TDM::setActsConnectionString(const std::string& aktConStr)
{
    if (con1_)
        con1_->disconnect();
    con1_.reset();
    actsRefusal_.clear();
    if (aktConStr.empty())
        return;
    try {
        con1_ = db::odbcConnection(db::translateAdoConnectionString(aktConStr));
    } catch (const db::ConnectionStringError& e) {
        // con1_ was reset above and stays null, so a refused string cannot leave the previous acts
        // connection in use.
        actsRefusal_ = e.what();
    }
}

db::Connection& TDM::conPgIdentity()
{
    // Later calls return this same object; new settings reach it only because configure() resets
    // identity_.
    if (!identity_) {
        db::PgParams params;
        params.host = settings_.identityHost;
        params.port = settings_.identityPort;
        params.dbname = settings_.identityDatabase;
        params.user = settings_.identityUser;
        params.password = settings_.identityPassword;
        params.statementTimeout = settings_.identityStatementTimeout;
        identity_ = db::postgresConnection(params);
    }
    return *identity_;
}

void TDM::disconnectAll()
{
    // The objects are kept, only disconnected, so connectIbdb() can open the expertise database
    // again. Connections never made are null and skipped.
    for (auto* c : {ibdb_.get(), csBase_.get(), con1_.get(), identity_.get()})
        if (c)
            c->disconnect();
}

} // namespace quorin::common
