#pragma once

#include <stdexcept>
#include <string>

namespace quorin::db {
class Connection;
}

namespace quorin::common {

// The databases that a key of the settings file names.
enum class SettingDatabase {
    Expertise,      // IBDBase
    CentralSegment, // CSbase
    Acts,           // AKTConStr
    Identity,       // IdentityHost
};

// A connection that could not be made, told so that a clerk can act on it:
// which database, the key of the settings file that names it, whether its
// server refused the connection (and why, where the engine's codes tell: no
// such database file, a login it did not take, a host name that does not
// resolve) or did not answer within the bound (or, for a local file, that it
// did not open), and then the driver's own words.
class ConnectionFailure : public std::runtime_error {
public:
    ConnectionFailure(const std::string& text, std::string driverText)
        : std::runtime_error(text), driverText_(std::move(driverText))
    {
    }
    const std::string& driverText() const { return driverText_; }

private:
    std::string driverText_;
};

// Opens `connection` to the database of the setting when it is not open. A
// refusal, or a server silent past the connection's bound, is a
// ConnectionFailure; what the driver said stays in its text.
void connectTo(db::Connection& connection, SettingDatabase database);

} // namespace quorin::common
