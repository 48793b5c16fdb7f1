#include "common/ConnectionFailure.h"

#include "common/SettingKeys.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <chrono>

namespace quorin::common {

namespace {

struct Named {
    const char* database; // after "к базе"
    std::string_view key;
};

Named named(SettingDatabase database)
{
    switch (database) {
    case SettingDatabase::Expertise: return {"экспертизы", settingKey::ibdBase};
    case SettingDatabase::CentralSegment: return {"центрального сегмента", settingKey::csBase};
    case SettingDatabase::Acts: return {"актов", settingKey::aktConStr};
    case SettingDatabase::Identity: return {"идентификации", settingKey::identityHost};
    }
    return {"", ""};
}

// A Firebird path without "host:" is a file the embedded engine opens.
bool localFile(const db::Connection& connection)
{
    return connection.engine() == db::Engine::Firebird && connection.description().find(':') == std::string::npos;
}

// The drivers tell a server that never answered as one that refused (or
// timed out) in words of their own: the time the attempt took tells them
// apart. The clients count their bound in whole seconds, so it may end up to
// a second early.
std::string whatHappened(const db::Connection& connection, std::chrono::steady_clock::duration took)
{
    if (localFile(connection))
        return "файл базы не открылся";
    if (took >= std::chrono::seconds(db::defaultConnectTimeout - 1))
        return "сервер не ответил за " + std::to_string(db::defaultConnectTimeout) + " с";
    return "сервер отказал в подключении";
}

} // namespace

void connectTo(db::Connection& connection, SettingDatabase database)
{
    if (connection.connected())
        return;
    const auto started = std::chrono::steady_clock::now();
    try {
        connection.connect();
    } catch (const db::DbError& e) {
        const Named name = named(database);
        const std::string text = "Не удалось подключиться к базе " + std::string(name.database) + " " +
                                 connection.description() + ": " +
                                 whatHappened(connection, std::chrono::steady_clock::now() - started) +
                                 ". Базу задаёт " + settingKeyText(name.key) + ".\nСообщение драйвера: " + e.engineMessage();
        throw ConnectionFailure(text, e.engineMessage());
    }
}

} // namespace quorin::common
