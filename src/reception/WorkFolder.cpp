/*
 * Tidies the exchange work folder at the end of a run: follows the act to its new place in the
 * run's state and registries, words the message when it could not move, and deletes what is left
 * over. Reference copies have to go before the empty folders, because a folder that still holds a
 * file is kept.
 */
#include "reception/WorkFolder.h"

#include "common/RegistryActs.h"
#include "common/RunRecord.h"
#include "exchange/ExchangeSetUp.h"
#include "exchange/FileKinds.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::reception {

void recordActMove(common::ActState& act, db::Transaction* ibtr, const common::RunRecord* record, std::string from,
                   std::string to)
{
    if (act.actFileName == from)
        act.actFileName = to;
    if (act.actFilePath == from)
        act.actFilePath = to;
    // Without a transaction or a run record only the paths in memory follow the act.
    if (!ibtr || !record)
        return;
    common::RegistryActs acts(*ibtr);
    for (const std::int32_t repn : record->registries(*ibtr))
        acts.moved({repn, from}, to);
}

std::string actNotMovedText(const std::string& act, const fs::path& target, const std::error_code& error)
{
    return common::actNotMovedText({}, target, error ? error.message() : "причина неизвестна", act);
}

void deleteReferenceCopies(const common::ExchangeState& exchange, const fs::path& temp)
{
    exchange::deleteSenderListFiles(exchange, temp);
    if (auto holding = os::findFileCaseInsensitive(temp, exchange::holdingName))
        os::deleteFile(*holding);
}

void removeEmptyWorkFolder(const fs::path& temp)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a work folder that is a link ends the clean-up
    // here.
    if (!fs::is_directory(fs::symlink_status(temp, ec)))
        return;
    // Collected first, because deleting entries during a directory walk leaves it unspecified what
    // the iterator still returns.
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(temp, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (std::error_code kind; fs::is_directory(it->symlink_status(kind)))
            folders.push_back(it->path());
    for (const auto& folder : folders)
        fs::remove(folder, ec); // only an empty folder can go
    fs::remove(temp, ec);
}

} // namespace quorin::reception
