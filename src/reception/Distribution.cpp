#include "reception/Distribution.h"

#include "common/Choices.h"
#include "exchange/RegistryOutput.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/ui/Ui.h"
#include "reception/ActFile.h"
#include "reception/WorkFolder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace quorin::reception {

namespace {

// The distribution folder holds the insurers' copies of a DBF package. A link
// in its place, or inside it, is removed as a link: what it points to is not
// the run's to delete.
void removeDistributionFolder(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    os::clearFolder(folder);
    fs::remove(folder, ec);
}

// The work folder takes the period's name; an act the run wrote inside it
// goes along, and the run and its registries learn its new path. The text of
// the box when the act cannot go along; empty when nothing is to be said.
std::string renameWorkFolder(const common::RunRequest& request, const common::ExchangeState& exchange,
                             common::ActState& act, db::Transaction* ibtr, const common::RunRecord* record)
{
    if (exchange.workDir.empty())
        return {};
    const fs::path workDir = exchange.workDir;
    const fs::path temp = workDir / "temp";
    deleteReferenceCopies(exchange, temp);
    const fs::path target = workDir / periodFolderName(exchange.payKindFolder, request.month, request.yearText);
    std::error_code error;
    const auto moved = moveToFreeName(temp, target, error);
    const fs::path actPath = act.actFileName;
    if (actPath.parent_path().lexically_normal() != temp.lexically_normal())
        return {};
    if (!moved)
        return actNotMovedText(act.actFileName, target, error);
    recordActMove(act, ibtr, record, act.actFileName, (*moved / actPath.filename()).string());
    return {};
}

} // namespace

std::string periodFolderName(std::string_view payKindFolder, int month, std::string_view yearText)
{
    const std::string_view monthName = month >= 1 && month <= 12 ? common::monthNames[month - 1] : "";
    return std::string(payKindFolder) + "_" + std::string(monthName) + std::string(yearText);
}

std::optional<fs::path> moveToFreeName(const fs::path& folder, const fs::path& target, std::error_code& error)
{
    std::error_code ec;
    for (int suffix = 0;; ++suffix) {
        fs::path candidate = target;
        if (suffix > 0)
            candidate += "_" + std::to_string(suffix);
        if (os::moveFile(folder, candidate, error))
            return candidate;
        // Only a taken name is worth trying the next one.
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return std::nullopt;
    }
}

void distributeRegistries(exchange::RegistryOutput& output)
{
    ui::Ui& ui = output.ui;
    if (output.request.minimiseDuringRun)
        ui.minimiseMainWindow();
    ui.setProgressText("Выборка данных...");
    ui.showProgress(ui::ProgressCaption::Forming);
    ui.setProgressText("Выборка для Орлин-МЕД МС...");
    exchange::splitDbfByInsurer(output, "2778");
    ui.setProgressText("Выборка для ООО \"Заметина\"...");
    exchange::splitDbfByInsurer(output, "2779");
    if (!output.exchange.repnsInog.empty())
        exchange::buildInsurerRegistry(output, " and (s.pol_obl<>1137)", exchange::PopulationHalf::Inog);
}

void tellSanctionsWithoutActs(const exchange::RegistryOutput& output, ActFile& act)
{
    const auto& cases = output.sanctionsWithoutActs;
    if (cases.empty())
        return;
    std::string ids;
    for (const std::int64_t id : cases)
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    appendToAct(act, {"Выгрузка санкций: нет соединения с базой актов; случаи выгружены с суммой МЭК (SANK_IT) без "
                      "санкций (SANK), ID: " + ids});
    output.ui.message("", "Выгрузка санкций: случаев - " + std::to_string(cases.size()) + "\n" +
                              "Нет соединения с базой актов");
}

void finishDistribution(const common::RunRequest& request, const common::ExchangeState& exchange,
                        common::ActState& act, db::Transaction* ibtr, const common::RunRecord* record, ui::Ui& ui)
{
    std::string actNotMoved;
    if (!exchange.senders.empty()) {
        actNotMoved = renameWorkFolder(request, exchange, act, ibtr, record);
        removeDistributionFolder(fs::path(request.folder) / "Отчет по стационару");
    }
    ui.closeProgress();
    if (!actNotMoved.empty())
        ui.message("Ошибка", actNotMoved, ui::MessageIcon::Error);
    if (request.minimiseDuringRun)
        ui.restoreMainWindow();
    if (auto onechcost = os::findFileCaseInsensitive(request.folder, "onechcost.dat"))
        os::deleteFile(*onechcost);
}

} // namespace quorin::reception
