// The program's settings file (quorin.ini in Windows-1251) as the program
// reads it, through its own settings code: the keys of the start (IBDBase,
// who, Who_Detail, AKTConStr, the Prev... keys, which it writes when they are
// missing), the connections' keys, the registry and batch folders; then the
// acts database's string as the data module takes it (translated for the
// driver, or refused) and as messages show it (its password masked).
#include "FuzzInput.h"

#include "platform/db/Odbc.h"
#include "platform/os/IniFile.h"
#include "shell/Settings.h"

using namespace quorin;

namespace {

void readConnectionString(const std::string& aktConStr)
{
    (void)db::maskConnectionSecrets(aktConStr);
    try {
        (void)db::maskConnectionSecrets(db::translateAdoConnectionString(aktConStr));
    } catch (const db::ConnectionStringError&) {
        // a value the driver cannot read: refused naming its key
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = fuzz::freshFolder("ini");
    const auto file = fuzz::writeInput(folder, "quorin.ini", data, size);
    try {
        const auto ini = shell::openSettingsFile(file);
        const shell::StartSettings start = shell::readStartSettings(*ini, folder);
        const shell::ConnectionSettings connection = shell::readConnectionSettings(*ini);
        (void)shell::readRepPath(*ini);
        (void)shell::readBatchFolders(*ini);
        readConnectionString(start.aktConStr);
        readConnectionString(connection.aktConStr);
    } catch (const std::runtime_error&) {
        // a missing Prev... key that cannot be written back
    }
    return 0;
}
