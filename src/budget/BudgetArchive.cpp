#include "budget/BudgetArchive.h"

#include "platform/db/Statement.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

constexpr const char* kUpdateReportAct = "update REPORTS set FILE_OSH = :file_osh where REPN = :repn";

// Where a copy of `source` to `destination` lands: into a folder under the
// source's name, taking the place of an older file whose name differs only
// in case, as on Windows, where the packages come from.
fs::path copyTarget(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    if (!fs::is_directory(destination, ec))
        return destination;
    const std::string name = source.filename().string();
    return os::findFileCaseInsensitive(destination, name).value_or(destination / name);
}

bool copyTo(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    // Replacing a file by itself would leave a caller that then deletes the
    // source with nothing.
    if (fs::equivalent(source, target, ec))
        return false;
    return os::copyFile(source, target, false);
}

// Copies the file into the folder, never onto a path that is not one.
bool copyInto(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    return fs::is_directory(folder, ec) && copyTo(file, copyTarget(file, folder));
}

// Copies the file into the folder and deletes it at its old place once the
// copy is there; the copy's path, or nullopt when the file stayed.
std::optional<fs::path> moveInto(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    const fs::path target = copyTarget(file, folder);
    if (!copyTo(file, target))
        return std::nullopt;
    os::deleteFile(file);
    return target;
}

// The archive folder, made when missing; why it cannot be, when it cannot.
std::string makeFolder(const fs::path& budget)
{
    std::error_code ec;
    fs::create_directories(budget, ec);
    if (std::error_code dir; fs::is_directory(budget, dir))
        return {};
    // A file, or a link to nothing, of the folder's name.
    if (std::error_code kind; fs::exists(fs::symlink_status(budget, kind)))
        return "на её месте файл с тем же именем";
    return ec ? ec.message() : "причина неизвестна";
}

} // namespace

bool shellCopyFile(const fs::path& source, const fs::path& destination)
{
    return copyTo(source, copyTarget(source, destination));
}

std::string archiveBudgetFiles(const common::RunRequest& request, common::ActState& act, std::int32_t curRepn,
                               db::Transaction& ibtr, const WorkbookMoved& workbookMoved)
{
    const fs::path folder = request.folder;
    const fs::path budget = folder / "Бюджет";
    if (std::string failure = makeFolder(budget); !failure.empty())
        return failure;

    for (const char* name : {"stacion.dbf", "mtl.dbf", "otpusk.dbf", "operat.dbf", "mtlusl.dbf"})
        if (auto file = os::findFileCaseInsensitive(folder, name))
            copyInto(*file, budget);

    const std::string ts = std::to_string(static_cast<int>(request.stacType));
    for (const char* workbook : {"sreestr", "sfakt", "profils"})
        if (auto file = os::findFileCaseInsensitive(folder, workbook + ts + ".xls"))
            if (auto moved = moveInto(*file, budget); moved && workbookMoved)
                workbookMoved(*file, *moved);

    std::error_code ec;
    if (act.actFilePath.empty() || !fs::is_regular_file(act.actFilePath, ec))
        return {};
    const auto moved = moveInto(act.actFilePath, budget);
    if (!moved)
        return {};
    act.actFilePath = moved->string();
    if (curRepn == 0)
        return {};
    db::Statement(ibtr, kUpdateReportAct, "Новое место акта")
        .set("file_osh", act.actFilePath)
        .set("repn", curRepn)
        .execute();
    return {};
}

std::string archiveFailureText(const common::RunRequest& request, const std::string& failure)
{
    const fs::path folder = request.folder;
    return "Папку архива " + (folder / "Бюджет").string() + " создать не удалось: " + failure +
           ". Файлы приёма и акт оставлены в папке " + folder.string() + ".";
}

} // namespace quorin::budget
