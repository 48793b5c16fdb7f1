/*
 * Finds and deletes the first sender's files in a folder, ignoring the case of their names. The
 * deletions end in deleteByName, which does nothing when the folder has no such file. An exchange
 * without senders, or an index past the end, is passed over without an error.
 */
#include "exchange/ExchangeSetUp.h"
#include "exchange/FileKinds.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

namespace fs = std::filesystem;

namespace quorin::exchange {

namespace {

// The names come from Windows, where case does not matter.
void deleteByName(const fs::path& folder, const std::string& name)
{
    if (auto file = os::findFileCaseInsensitive(folder, name))
        os::deleteFile(*file);
}

void deleteXml(const fs::path& folder, const std::string& name)
{
    deleteByName(folder, name + ".xml");
}

} // namespace

// Gives the spelling found on disk, so "abc" can lead to "ABC.XML". Without a match the path is
// built from the name as given, so the result need not exist.
fs::path xmlFilePath(const fs::path& folder, std::string_view name)
{
    const std::string file = std::string(name) + ".xml";
    return os::findFileCaseInsensitive(folder, file).value_or(folder / file);
}

void deleteSenderXmlFiles(const common::ExchangeState& exchange, const fs::path& folder, std::size_t recipient,
                          std::size_t fileSet)
{
    if (exchange.senders.empty() || recipient >= exchange.senders[0].recipients.size())
        return;
    const auto& fileSets = exchange.senders[0].recipients[recipient].fileSets;
    if (fileSet >= fileSets.size())
        return;
    const common::rFile& files = fileSets[fileSet];
    // The case file's name stands for its pair: when it is empty, the personal-data file is left
    // alone too.
    if (!files.caseFileName.empty()) {
        deleteXml(folder, files.persFileName);
        deleteXml(folder, files.caseFileName);
    }
    if (!files.oncoCaseFileName.empty()) {
        deleteXml(folder, files.oncoPersFileName);
        deleteXml(folder, files.oncoCaseFileName);
    }
}

void deleteSenderXml(const common::ExchangeState& exchange, const fs::path& folder, std::size_t recipient)
{
    // Only the recipient's first file set is deleted here.
    deleteSenderXmlFiles(exchange, folder, recipient, 0);
}

void deleteSenderListFiles(const common::ExchangeState& exchange, const fs::path& folder)
{
    if (exchange.senders.empty())
        return;
    const std::int32_t n = exchange.senders[0].partyNo;
    deleteByName(folder, empListName(n));
    deleteByName(folder, depListName(n));
}

} // namespace quorin::exchange
