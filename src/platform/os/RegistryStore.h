#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::os {

// The machine-wide values the program kept in the Windows registry under
// HKEY_LOCAL_MACHINE, kept in an INI file in UTF-8: one section per key path,
// string values as "sz:<text>", binary values as "hex:<xx,xx,...>".
//
// Where the file lives: the file named by QUORIN_REGISTRY when set; otherwise
// /var/lib/quorin/registry.ini when that folder exists and this user may write
// there; otherwise the user's $XDG_DATA_HOME/quorin/registry.ini
// (~/.local/share/quorin/registry.ini).
std::filesystem::path registryStorePath();

// The key under which the program records its start.
inline constexpr std::string_view quorinRegistryKey = "SoftWare\\VIDIR\\Quorin";

// One open key. Nothing here throws: a store that cannot be created or written
// gives nullopt or false, and the program goes on without it.
class RegistryKey {
public:
    // Opens the key, creating the store's folder when missing; nullopt when
    // the store cannot be written.
    static std::optional<RegistryKey> open(const std::filesystem::path& storeFile, std::string_view keyPath);

    bool writeString(std::string_view name, std::string_view value);
    bool writeBinary(std::string_view name, std::string_view bytes);

    // nullopt when the value is missing or has the other type.
    std::optional<std::string> readString(std::string_view name) const;
    std::optional<std::string> readBinary(std::string_view name) const;

    const std::filesystem::path& storeFile() const { return storeFile_; }

private:
    RegistryKey(std::filesystem::path storeFile, std::string section);
    bool write(std::string_view name, const std::string& stored);
    std::optional<std::string> read(std::string_view name) const;

    std::filesystem::path storeFile_;
    std::string section_;
};

} // namespace quorin::os
