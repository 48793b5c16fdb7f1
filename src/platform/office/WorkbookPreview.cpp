/*
 * Reads the first sheet's cell texts through a workbook that lives only for the call.
 */
#include "platform/office/WorkbookPreview.h"

#include <algorithm>

namespace quorin::office {

namespace {

constexpr int maxRows = 65536;
constexpr int maxColumns = 256;

} // namespace

std::vector<std::vector<std::string>> workbookPreview(Office& office, const std::filesystem::path& path)
{
    auto workbook = office.open(path, OpenMode::ReadOnly);
    const auto sheet = workbook.sheet(0);
    const auto used = sheet.usedRange();
    if (!used)
        return {};
    // A last row of 70000 is cut to 65536; starting at A1 keeps result indexes in step with sheet
    // positions.
    return sheet.texts(cellRange(1, 1, std::min(used->lastRow, maxRows), std::min(used->lastColumn, maxColumns)));
}

} // namespace quorin::office
