/*
 * Carries the shared pieces of one combined run: the office started on demand, the workbook names
 * built from the hospital type, and the stop that shows a message and then unwinds by exception.
 */
#include "budget/CombinedRun.h"

#include "platform/os/FileNames.h"

#include <stdexcept>

namespace quorin::budget {

CombinedRun::CombinedRun(ui::Ui& u, std::filesystem::path f, common::StacType stacType, bool attachedHospital)
    : ui(u), folder(std::move(f)), ts(std::to_string(static_cast<int>(stacType))),
      attachedPopulationRule(stacType != common::StacType::RoundTheClock && attachedHospital)
{
}

office::Office& CombinedRun::office()
{
    // The office starts at the first request and is then reused, so both workbooks of a merge open
    // in the same one.
    if (!excel) {
        if (!startOffice)
            throw std::logic_error("the combined report has no office to start");
        excel = &startOffice();
    }
    return *excel;
}

std::string CombinedRun::workbookName(std::string_view stem, std::string_view suffix) const
{
    return std::string(stem) + ts + std::string(suffix) + ".xls";
}

std::optional<std::filesystem::path> CombinedRun::find(const std::filesystem::path& folder, std::string_view name)
{
    return os::findFileCaseInsensitive(folder, name);
}

void CombinedRun::stop(const std::string& caption, const std::string& text) const
{
    ui.message(caption, text, ui::MessageIcon::Error);
    throw CombinedStop();
}

} // namespace quorin::budget
