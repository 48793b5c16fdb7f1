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

// What happened, and the settings that mend it.
struct Told {
    std::string what;
    std::string mend;
};

// A server that refused names its reason in its error codes, where the
// engine has them. The drivers tell a server that never answered as one that
// refused (or timed out) in words of their own: the time the attempt took
// tells them apart. The clients count their bound in whole seconds, so it
// may end up to a second early.
Told whatHappened(const db::Connection& connection, const db::DbError& e, std::string_view key,
                  std::chrono::steady_clock::duration took)
{
    const std::string database = "Базу задаёт " + settingKeyText(key);
    if (localFile(connection))
        return {"файл базы не открылся", database};
    switch (e.refusal()) {
    case db::ConnectRefusal::DatabaseFile: return {"сервер не нашёл или не смог открыть файл базы", database};
    case db::ConnectRefusal::Login:
        return {"сервер не принял имя пользователя или пароль",
                "Их задают ключи " + std::string(settingKey::firebirdUser) + " и " +
                    std::string(settingKey::firebirdPassword) + " файла настроек " + std::string(settingsFileName)};
    case db::ConnectRefusal::UnknownHost: return {"имя сервера не найдено в сети", database};
    case db::ConnectRefusal::Unknown: break;
    }
    if (took >= std::chrono::seconds(db::defaultConnectTimeout - 1))
        return {"сервер не ответил за " + std::to_string(db::defaultConnectTimeout) + " с", database};
    return {"сервер отказал в подключении", database};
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
        const Told told = whatHappened(connection, e, name.key, std::chrono::steady_clock::now() - started);
        const std::string text = "Не удалось подключиться к базе " + std::string(name.database) + " " +
                                 connection.description() + ": " + told.what + ". " + told.mend +
                                 ".\nСообщение драйвера: " + e.engineMessage();
        throw ConnectionFailure(text, e.engineMessage());
    }
}

} // namespace quorin::common
