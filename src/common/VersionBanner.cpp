/*
 * Rewrites an act file in memory: the bytes are decoded and split into lines, the banner lines are
 * inserted by index, and the result is encoded and written back in one step. The length check
 * comes before the first insertion and the write comes last, so a file that is too short is left
 * as it was. The insertions depend on their order, because each one shifts the lines below it.
 */
#include "common/VersionBanner.h"

#include "common/TextUtils.h"
#include "platform/os/Files.h"
#include "platform/text/Codepage.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quorin::common {
namespace {

const std::string dashes(52, '-');
// As wide as the repeat notice: 9 + 2 + 48 + 2 + 10 = 71 characters.
const std::string asterisks(71, '*');

struct Versions {
    std::string program;
    std::string database;
};

Versions splitVersions(std::string_view text)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return {"", std::string(text)};
    return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

void insertAt(std::vector<std::string>& lines, size_t index, std::string line)
{
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

} // namespace

std::string bannerCalcVersions(std::string_view calcVersions)
{
    std::string text(calcVersions);
    // splitVersions takes "3.1" for a database version, but "3.1/" for program "3.1" with an empty
    // database. An empty text stays empty.
    if (!text.empty() && text.find('/') == std::string::npos)
        text += "/";
    return text;
}

void insertVersionBanner(const std::filesystem::path& actFile, size_t line, std::string_view calcVersions,
                         std::string_view fileVersions, bool acceptMode, bool isRepeatRegistry)
{
    const auto bytes = os::readWholeFile(actFile);
    if (!bytes)
        throw std::runtime_error("Не удалось открыть файл акта " + actFile.string());
    std::vector<std::string> lines = splitLines(text::fromCp1251(*bytes));

    const size_t inserted = acceptMode ? 9 : 5;
    if (line > lines.size() || (isRepeatRegistry && line + 10 > lines.size() + inserted))
        throw std::out_of_range("В файле акта " + actFile.string() + " меньше строк, чем нужно для вставки версий");

    const Versions current = splitVersions(calcVersions);
    insertAt(lines, line, dashes);
    insertAt(lines, line + 1, "Текущие рассчёты осуществлялись на версиях: ");
    insertAt(lines, line + 2, "Программы Quorin: " + current.program);
    insertAt(lines, line + 3, "Базы данных: " + current.database);
    insertAt(lines, line + 4, dashes);
    if (acceptMode) {
        const Versions received = splitVersions(fileVersions);
        // Inserting right after the first dash line pushes the current versions down, so the
        // banner ends at line + 8.
        insertAt(lines, line + 1, "Версии, при которых рассчитывался принимаемый файл: ");
        insertAt(lines, line + 2, "Программы Quorin: " + received.program);
        insertAt(lines, line + 3, "Базы данных: " + received.database);
        insertAt(lines, line + 4, dashes);
    }
    if (isRepeatRegistry) {
        insertAt(lines, line + 10, asterisks);
        insertAt(lines, line + 11, "*********  РЕЕСТР ОПРЕДЕЛЕН КАК ПОВТОРНЫЙ (С ИСПРАВЛЕНИЯМИ)  **********");
        insertAt(lines, line + 12, asterisks);
    }

    // Each line gets CR LF, the last one included, whatever ended it before.
    std::string out;
    for (const auto& l : lines)
        out += text::toCp1251(l) + "\r\n";
    os::writeFileAtomic(actFile, out);
}

} // namespace quorin::common
