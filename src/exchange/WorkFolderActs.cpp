#include "exchange/SetUpSteps.h"

#include "common/RegistryActs.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <system_error>

namespace fs = std::filesystem;

namespace quorin::exchange::detail {

namespace {

// The regular files of the work folder, at any depth; a link is never followed.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code kind; it->symlink_status(kind).type() == fs::file_type::regular)
            files.push_back(it->path());
    return files;
}

// An act that stayed where it was not meant to: why, and where it lies.
struct NotMoved {
    std::string reason;
    fs::path stays;
};

// Moves one act into the registry folder with its registries following it;
// why and where it stays when it cannot.
std::optional<NotMoved> moveAct(db::Transaction& t, common::RegistryActs& acts, const fs::path& act,
                                const std::vector<common::RegistryAct>& registries, const fs::path& folder)
{
    const fs::path target = os::freeFileName(folder / act.filename());
    for (const auto& registry : registries)
        acts.moved(registry, target.string());
    std::error_code error;
    if (!os::moveFile(act, target, error)) {
        t.rollback();
        return NotMoved{error ? error.message() : "причина неизвестна", act};
    }
    try {
        t.commit();
        return std::nullopt;
    } catch (const db::DbError& e) {
        // The registries still name the work folder: the act goes back there.
        // Where it cannot, the box says where it lies, so that it is found.
        if (os::moveFile(target, act, error))
            return NotMoved{e.what(), act};
        return NotMoved{e.what(), target};
    }
}

} // namespace

std::vector<fs::path> keepRegistryActs(SetUp& setUp, const fs::path& temp)
{
    std::vector<fs::path> stay;
    const auto files = filesIn(temp);
    if (!setUp.ibdb || files.empty())
        return stay;
    const fs::path folder = setUp.request.folder;
    db::Transaction t(*setUp.ibdb);
    common::RegistryActs acts(t);
    for (const auto& file : files) {
        // An empty act (its run was ended before it wrote a line) holds
        // nothing to keep: it goes with the work folder.
        if (std::error_code ec; fs::file_size(file, ec) == 0 && !ec)
            continue;
        const auto registries = acts.naming(file);
        if (registries.empty())
            continue;
        if (const auto notMoved = moveAct(t, acts, file, registries, folder)) {
            if (notMoved->stays == file)
                stay.push_back(file);
            setUp.ui.message("Ошибка", common::actNotMovedText(registries, folder, notMoved->reason, notMoved->stays),
                             ui::MessageIcon::Error);
        }
    }
    return stay;
}

} // namespace quorin::exchange::detail
