/*
 * Stands in for a registry key with one section of a UTF-8 INI file. open checks the folder and
 * the file and builds the section name; after that each read or write makes its own IniFile, so a
 * RegistryKey holds only a path and a name. The type of a value is the tag at the front of its
 * text, put there by the write methods and checked by the read methods.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/IniFile.h"

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

constexpr std::string_view rootKey = "HKEY_LOCAL_MACHINE\\";
constexpr std::string_view stringTag = "sz:";
constexpr std::string_view binaryTag = "hex:";

bool writableFolder(const fs::path& folder)
{
    std::error_code ec;
    // Creating a temporary file and renaming it needs both write and search permission on the
    // folder.
    return fs::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

fs::path registryStorePath()
{
    if (const char* env = std::getenv("QUORIN_REGISTRY"); env && *env)
        return env;
    const fs::path machine = "/var/lib/quorin";
    if (writableFolder(machine))
        return machine / "registry.ini";
    // A relative path is passed over, since it would move the store with the current folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "quorin" / "registry.ini";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "quorin" / "registry.ini";
}

RegistryKey::RegistryKey(fs::path storeFile, std::string section)
    : storeFile_(std::move(storeFile)), section_(std::move(section))
{
}

std::optional<RegistryKey> RegistryKey::open(const fs::path& storeFile, std::string_view keyPath)
{
    std::error_code ec;
    // A bare file name has an empty parent path, which create_directories could not use; it means
    // the current folder.
    const fs::path folder = storeFile.has_parent_path() ? storeFile.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec || !writableFolder(folder))
        return std::nullopt;
    // The file is replaced through a temporary name, so writing needs the
    // folder only; an existing file must still be readable to keep its values.
    if (fs::exists(storeFile, ec) && access(storeFile.c_str(), R_OK) != 0)
        return std::nullopt;
    return RegistryKey(storeFile, std::string(rootKey) + std::string(keyPath));
}

bool RegistryKey::write(std::string_view name, const std::string& stored)
{
    // IniFile reports failures by throwing, also for a name or value a line cannot hold, so a
    // string with a line break ends here as false.
    try {
        IniFile(storeFile_, IniFile::Encoding::Utf8).writeText(section_, name, stored);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> RegistryKey::read(std::string_view name) const
{
    const IniFile file(storeFile_, IniFile::Encoding::Utf8);
    // Asked first because readText alone cannot tell a missing key from an empty value.
    if (!file.keyExists(section_, name))
        return std::nullopt;
    return file.readText(section_, name, "");
}

bool RegistryKey::writeString(std::string_view name, std::string_view value)
{
    return write(name, std::string(stringTag) + std::string(value));
}

// Two lower-case digits for each byte with commas between: the bytes 1 and 175 become "hex:01,af",
// and no bytes at all become "hex:".
bool RegistryKey::writeBinary(std::string_view name, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string stored(binaryTag);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            stored += ',';
        // Where char is signed, a byte from 0x80 up would be negative and b >> 4 would index
        // outside digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        stored += digits[b >> 4];
        stored += digits[b & 0x0F];
    }
    return write(name, stored);
}

std::optional<std::string> RegistryKey::readString(std::string_view name) const
{
    auto stored = read(name);
    if (!stored || !stored->starts_with(stringTag))
        return std::nullopt;
    return stored->substr(stringTag.size());
}

std::optional<std::string> RegistryKey::readBinary(std::string_view name) const
{
    auto stored = read(name);
    if (!stored || !stored->starts_with(binaryTag))
        return std::nullopt;
    std::string_view hex = std::string_view(*stored).substr(binaryTag.size());
    std::string bytes;
    while (!hex.empty()) {
        // One bad or missing digit rejects the whole value, so no partly read bytes are returned.
        // "af" gives 10 * 16 + 15 = 175.
        if (hex.size() < 2 || hexDigit(hex[0]) < 0 || hexDigit(hex[1]) < 0)
            return std::nullopt;
        bytes += static_cast<char>(hexDigit(hex[0]) * 16 + hexDigit(hex[1]));
        hex.remove_prefix(2);
        if (!hex.empty()) {
            if (hex.front() != ',')
                return std::nullopt;
            hex.remove_prefix(1);
        }
    }
    return bytes;
}

} // namespace quorin::os
