#pragma once

#include "common/ExchangeState.h"
#include "common/RunRequest.h"
#include "platform/ui/Ui.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
}

// The exchange set-up before a reception or forming run: whether the run
// exchanges XML registries, with whom, and which registries it treats.
namespace quorin::exchange {

// The work folder's folder where a budget forming keeps the package's
// workbooks its registers replace until its end.
inline constexpr const char* kWorkbooksAside = "Книги пакета";

// Who sets up an exchange: the main button's reception, or the fund's batch
// forming, which shows no dialog.
enum class ExchangeSetUp { Reception = 0, Batch = 1 };

// At the fund's installation forming: the accepted registries of the chosen
// hospital, month and payment kind from the expertise database, with their
// recipients and the names of the packages to be written. Everywhere else:
// the packages of the registry folder whose names fit the installation's
// masks, their source and recipients, unpacked into "<workDir>temp/<package>/",
// and the registries their case files hold. Then, for the main button, the
// file-choice dialog, which may change the payment kind of the request.
//
// Sets xmlExchange, exchangeConfirmed, zipKindFound, isRepeatRegistry,
// repeatIndex, withRoundClock, withDayCare, workDir, payKindFolder, senders
// and the two registry lists of `exchange`. Its findings (no registries,
// names it cannot place) are messages through `ui`. A package that cannot be
// read, or holds an entry that must not be extracted, and a case file that
// cannot be read end it with an exception. The work folder is emptied first,
// but an act that a registry names (FILE_OSH) is never deleted: it moves into
// the registry folder under a free name, its registries following it, or
// stays where it is with a box that says so; and what a budget forming set
// aside in kWorkbooksAside stays for the budget run that puts it back. `ibdb`
// is the expertise database, read in a transaction of its own; it is needed
// only where the work folder holds files, a hospital's code is looked up or
// the fund forms.
void prepareExchange(ExchangeSetUp mode, common::RunRequest& request, common::ExchangeState& exchange,
                     db::Connection* ibdb, ui::Ui& ui);

// Appends to the list of the half a registry without number, of the type.
void addRepn(common::ExchangeState& exchange, bool inog, common::StacType type);

// In each list, the first registry of the type loses its type.
void dropStacType(common::ExchangeState& exchange, common::StacType type);

// The packages of `folder` that fit the mask and belong to the hospital: one
// of their two party codes is "M" + its MCOD. The others are skipped with a
// line to the log window naming the file and the hospital. Names in name order.
std::vector<std::string> findLpuFiles(const std::filesystem::path& folder, std::string_view mask, bool repeat,
                                      std::string_view mcod, std::string_view hospitalName, ui::Ui& ui);

// The XML file `name` + ".xml" of a package folder, whatever the case of its
// name (the packages come from Windows); the path as named when there is none.
std::filesystem::path xmlFilePath(const std::filesystem::path& folder, std::string_view name);

// Deletes the XML files of a file set of recipient `recipient` of the first
// source from `folder`: the main pair when the case file is named, the
// oncology pair when its case file is. Failures are ignored.
void deleteSenderXmlFiles(const common::ExchangeState& exchange, const std::filesystem::path& folder,
                          std::size_t recipient, std::size_t fileSet);
// The same for the first file set.
void deleteSenderXml(const common::ExchangeState& exchange, const std::filesystem::path& folder,
                     std::size_t recipient);

// Deletes the source's doctors and departments files from `folder` when the
// exchange has a source. Failures are ignored.
void deleteSenderListFiles(const common::ExchangeState& exchange, const std::filesystem::path& folder);

} // namespace quorin::exchange
