// The program's settings file (quorin.ini in Windows-1251) as the start-up
// reads it: texts and integers of sections and keys the file may or may not
// hold.
#include "FuzzInput.h"

#include "platform/os/IniFile.h"

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = fuzz::freshFolder("ini");
    const auto file = fuzz::writeInput(folder, "quorin.ini", data, size);
    const os::IniFile ini(file);
    for (const char* section : {"Main", "main", "Настройки", ""}) {
        for (const char* key : {"Path", "Role", "Год", ""}) {
            (void)ini.readText(section, key, "default");
            (void)ini.readInteger(section, key, -1);
            (void)ini.keyExists(section, key);
        }
    }
    return 0;
}
