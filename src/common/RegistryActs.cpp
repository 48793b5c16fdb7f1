/*
 * Finds the registries whose stored act path leads to a given file, and rewrites that path once
 * the act has been moved. A caller takes the acts from naming() before the move, while the file
 * can still be compared, and passes them to moved() afterwards. Both statements run in the
 * transaction given to the constructor, which is not committed here.
 */
#include "common/RegistryActs.h"

#include "platform/db/Transaction.h"

#include <system_error>

namespace fs = std::filesystem;

namespace quorin::common {

namespace {

constexpr const char* kStep = "Акты реестров";
// Looked up by the file's name; the stored paths that hold it are then
// compared by the files they name.
constexpr const char* kNaming = "select REPN, FILE_OSH from REPORTS where FILE_OSH containing :name";
constexpr const char* kMoved = "update REPORTS set FILE_OSH = :new_path where REPN = :repn and FILE_OSH = :old_path";

} // namespace

RegistryActs::RegistryActs(db::Transaction& expertise)
    : lookup_(expertise, kNaming, kStep), update_(expertise, kMoved, kStep)
{
}

std::vector<RegistryAct> RegistryActs::naming(const fs::path& file)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a symbolic link counts as no file; a missing file
    // or a failed query also ends here, without an exception.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return {};
    std::vector<RegistryAct> acts;
    for (const db::Row& row : lookup_.set("name", file.filename().string()).all()) {
        // The path is kept exactly as stored, because moved() compares it with FILE_OSH.
        RegistryAct act{static_cast<std::int32_t>(row["REPN"].toInt()), row["FILE_OSH"].textOr("")};
        // The query also returns longer names, "act1.txt" being contained in "fact1.txt". A stored
        // path that cannot be resolved sets ec and compares as false, so it is skipped.
        if (fs::equivalent(act.path, file, ec))
            acts.push_back(std::move(act));
    }
    return acts;
}

void RegistryActs::moved(const RegistryAct& act, const std::string& to)
{
    update_.set("new_path", to).set("repn", act.repn).set("old_path", act.path).execute();
}

std::vector<RegistryAct> registriesNaming(db::Connection& expertise, const fs::path& file)
{
    db::Transaction reading(expertise, {db::Isolation::ReadCommitted, true});
    return RegistryActs(reading).naming(file);
}

std::string actNotMovedText(const std::vector<RegistryAct>& registries, const fs::path& folder,
                            const std::string& reason, const fs::path& stays)
{
    // Registries 12 and 15 give " 12, 15" and then " реестров 12, 15"; with none the text stays
    // empty and the sentence begins "Акт не удалось".
    std::string whose;
    for (const auto& registry : registries)
        whose += (whose.empty() ? " " : ", ") + std::to_string(registry.repn);
    if (!whose.empty())
        whose = (registries.size() == 1 ? " реестра" : " реестров") + whose;
    return "Акт" + whose + " не удалось перенести в " + folder.string() + ": " + reason + ". Акт остался в файле " +
           stays.string() + ".";
}

} // namespace quorin::common
