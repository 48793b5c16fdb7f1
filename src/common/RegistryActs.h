#pragma once

#include "platform/db/Statement.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::db {
class Connection;
class Transaction;
}

// The acts that registries name (REPORTS.FILE_OSH): a file is told by what it
// is, not by how its path was spelled when the registry stored it.
namespace quorin::common {

// A registry and the path of its act as the registry stores it.
struct RegistryAct {
    std::int32_t repn = 0;
    std::string path;
};

class RegistryActs {
public:
    explicit RegistryActs(db::Transaction& expertise);

    // The registries whose act is the file `file`; none when it is no file.
    std::vector<RegistryAct> naming(const std::filesystem::path& file);

    // The registry's act now lies at `to`: FILE_OSH follows where it still
    // names the path the registry stored.
    void moved(const RegistryAct& act, const std::string& to);

private:
    db::Statement lookup_;
    db::Statement update_;
};

// The registries whose act is the file `file`, read in a short read-only
// transaction of its own.
std::vector<RegistryAct> registriesNaming(db::Connection& expertise, const std::filesystem::path& file);

// The box of an act that could not be moved into `folder`: which registries
// it is the act of (none: the run's own act), why, and where it stays.
std::string actNotMovedText(const std::vector<RegistryAct>& registries, const std::filesystem::path& folder,
                            const std::string& reason, const std::filesystem::path& stays);

} // namespace quorin::common
