#pragma once

#include "platform/core/DateTime.h"
#include "platform/os/RegistryStore.h"

#include <optional>
#include <string>

namespace quorin::shell {

// The facts of a start that go into the machine-wide store.
struct StartFacts {
    std::string exePath;     // PATH: the executable's full path
    DateTime startDate;      // LastStart: its date part
    std::string dataBase;    // DataBase: IBDBase
    bool isOmsDomain = false;
    std::string cmdUserName; // UserName: written only in the "OMS" domain, even empty
};

// LastStart as stored: the day count of the date (time 0) as an 8-byte
// little-endian double.
std::string lastStartBytes(DateTime startDate);

// Opens (creating it when missing) the program's key in the machine-wide
// store; nullopt, and nothing reported, when that fails.
std::optional<os::RegistryKey> openStartRegistryKey();

// Writes PATH, LastStart, DataBase and, in the "OMS" domain, UserName. False
// when a value could not be written; nothing is reported.
bool writeStartRegistryValues(os::RegistryKey& key, const StartFacts& facts);

} // namespace quorin::shell
