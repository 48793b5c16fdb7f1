/*
 * Records the facts of a program start in the machine-wide store. The optional key from
 * openStartRegistryKey must be checked before it is passed to writeStartRegistryValues, which
 * reports failure through its result.
 */
#include "shell/StartRegistry.h"

#include <bit>
#include <cstdint>

namespace quorin::shell {

std::string lastStartBytes(DateTime startDate)
{
    const auto bits = std::bit_cast<std::uint64_t>(startDate.datePart().days());
    std::string bytes(8, '\0');
    // Shifting puts the lowest byte first whatever the machine's own byte order; a day count of
    // 1.0 is stored as 00 00 00 00 00 00 F0 3F.
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

std::optional<os::RegistryKey> openStartRegistryKey()
{
    return os::RegistryKey::open(os::registryStorePath(), os::quorinRegistryKey);
}

bool writeStartRegistryValues(os::RegistryKey& key, const StartFacts& facts)
{
    bool ok = key.writeString("PATH", facts.exePath);
    // The write stands before "&& ok" so that it is still tried after an earlier failure; the
    // other way round, one failure would skip the remaining values.
    ok = key.writeBinary("LastStart", lastStartBytes(facts.startDate)) && ok;
    ok = key.writeString("DataBase", facts.dataBase) && ok;
    if (facts.isOmsDomain)
        ok = key.writeString("UserName", facts.cmdUserName) && ok;
    return ok;
}

} // namespace quorin::shell
