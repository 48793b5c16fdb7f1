#include "budget/RegisterFiles.h"

#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

constexpr const char* kDrafts = "Реестры бюджета";
constexpr const char* kAside = "Книги пакета";

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string reason(const std::error_code& ec)
{
    return ec ? ec.message() : "причина неизвестна";
}

} // namespace

void RegisterFiles::begin(const fs::path& folder, std::string typeDigit)
{
    begun_ = true;
    folder_ = folder;
    typeDigit_ = std::move(typeDigit);
    registers_.clear();
    aside_.clear();
}

fs::path RegisterFiles::temp() const
{
    return folder_ / "temp";
}

fs::path RegisterFiles::asideFolder() const
{
    return temp() / kAside;
}

fs::path RegisterFiles::draft(const std::string& name) const
{
    const fs::path drafts = temp() / kDrafts;
    std::error_code ec;
    fs::create_directories(drafts, ec);
    if (!fs::is_directory(drafts))
        throw std::runtime_error("Не удалось создать папку " + drafts.string() + ": " + reason(ec));
    return drafts / name;
}

void RegisterFiles::written(const std::string& name)
{
    registers_.push_back({name, temp() / kDrafts / name});
}

void RegisterFiles::install()
{
    if (!begun_)
        return;
    for (const char* stem : {"sfakt", "profils", "sreestr"})
        for (const fs::path& workbook : os::findFilesByMask(folder_, stem + typeDigit_ + ".xls")) {
            std::error_code ec;
            fs::create_directories(asideFolder(), ec);
            const fs::path path = os::freeFileName(asideFolder() / workbook.filename());
            if (!os::moveFile(workbook, path, ec))
                throw std::runtime_error("Не удалось убрать книгу пакета " + workbook.string() + ": " + reason(ec));
            aside_.push_back({workbook, path});
        }
    for (Register& reg : registers_) {
        const fs::path target = folder_ / reg.name;
        std::error_code ec;
        if (!os::moveFile(reg.path, target, ec))
            throw std::runtime_error("Не удалось перенести реестр " + reg.name + " в папку " + folder_.string() +
                                     ": " + reason(ec));
        reg.path = target;
    }
}

void RegisterFiles::moved(const fs::path& from, const fs::path& to)
{
    for (Register& reg : registers_)
        if (reg.path == from)
            reg.path = to;
}

void RegisterFiles::finish() noexcept
{
    if (!begun_)
        return;
    begun_ = false;
    for (const Aside& workbook : aside_)
        os::deleteFile(workbook.path);
    removeWorkFolders();
}

void RegisterFiles::removeWorkFolders() const noexcept
{
    // Only empty folders go: what another run left there stays.
    std::error_code ec;
    fs::remove(temp() / kDrafts, ec);
    fs::remove(asideFolder(), ec);
    fs::remove(temp(), ec);
}

std::string RegisterFiles::undo() noexcept
{
    if (!begun_)
        return {};
    begun_ = false;
    try {
        std::vector<std::string> removed;
        std::string text;
        for (const Register& reg : registers_) {
            std::error_code ec;
            if (fs::remove(reg.path, ec) || !ec)
                removed.push_back(reg.name);
            else
                text += " Не удалось удалить реестр " + reg.path.string() + ": " + reason(ec) + ".";
        }
        std::vector<std::string> back;
        for (const Aside& workbook : aside_) {
            std::error_code ec;
            if (os::moveFile(workbook.path, workbook.from, ec))
                back.push_back(workbook.from.filename().string());
            else
                text += " Книгу пакета " + workbook.from.filename().string() + " не удалось вернуть на место (" +
                        reason(ec) + "), она в папке " + asideFolder().string() + ".";
        }
        removeWorkFolders();

        std::string head;
        if (removed.size() == 1)
            head = "Реестр " + removed[0] + ", записанный по удалённому реестру, удалён";
        else if (!removed.empty())
            head = "Реестры " + joined(removed) + ", записанные по удалённому реестру, удалены";
        else if (registers_.empty())
            head = "Реестры бюджета не записаны";
        // What became of the package's workbooks, after "книги" or "Книги".
        std::string package;
        if (aside_.empty())
            package = " пакета остались на месте";
        else if (!back.empty())
            package = " пакета " + joined(back) + " возвращены на место";
        if (!package.empty())
            head += head.empty() ? "Книги" + package : ", книги" + package;
        if (head.empty())
            return text.empty() ? text : text.substr(1);
        return head + "." + text;
    } catch (...) {
        return "Реестры бюджета этого приёма могли остаться в папке " + temp().string() + ".";
    }
}

} // namespace quorin::budget
