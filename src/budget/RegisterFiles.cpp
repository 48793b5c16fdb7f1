/*
 * Swaps a package's workbooks for newly written registers so that the swap can be reversed, even
 * by a later process. Registers start as drafts under "temp"; install() writes a note of the
 * planned moves, sets the workbooks aside and moves the registers in, and moved() keeps paths and
 * note current during archiving. Then either finish() drops the workbooks set aside or undo() puts
 * them back; both do nothing unless begun_ is set, and both clear it. leftIn() rebuilds such
 * objects from notes found on disk.
 */
#include "budget/RegisterFiles.h"

#include "exchange/ExchangeSetUp.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

constexpr const char* kDrafts = "Реестры бюджета";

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

// The registry number a note is named by; none for another file.
std::optional<std::int32_t> noteRepn(const fs::path& note)
{
    // The whole stem must be a number: "512.txt" gives 512, while "512a.txt" stops the parse early
    // and gives nothing. This keeps workbooks lying in the same folder from being read as notes.
    const std::string stem = note.stem().string();
    std::int32_t repn = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), repn);
    if (note.extension() != ".txt" || ec != std::errc() || end != stem.data() + stem.size())
        return std::nullopt;
    return repn;
}

} // namespace

void RegisterFiles::begin(const fs::path& folder, std::string typeDigit, std::int32_t repn)
{
    begun_ = true;
    folder_ = folder;
    typeDigit_ = std::move(typeDigit);
    repn_ = repn;
    registers_.clear();
    aside_.clear();
}

fs::path RegisterFiles::temp() const
{
    return folder_ / "temp";
}

fs::path RegisterFiles::asideFolder() const
{
    return temp() / exchange::kWorkbooksAside;
}

fs::path RegisterFiles::notePath() const
{
    return asideFolder() / (std::to_string(repn_) + ".txt");
}

// One line a move: "aside", the workbook's name in the package and beside
// the note; "register", its name and where it lies under the registry folder.
void RegisterFiles::writeNote(const std::vector<Aside>& aside, const std::vector<Register>& registers) const
{
    // Paths are stored relative, to the aside folder for "aside" and to the registry folder for
    // the other two kinds; leftIn() joins them to the same bases. An installed A.xls gives
    // "register", "A.xls", "A.xls", separated by tabs.
    std::string note;
    for (const Aside& workbook : aside)
        note += (workbook.archived ? "archived\t" : "aside\t") + workbook.from.filename().string() + "\t" +
                workbook.path.lexically_relative(workbook.archived ? folder_ : asideFolder()).string() + "\n";
    for (const Register& reg : registers)
        note += "register\t" + reg.name + "\t" + reg.path.lexically_relative(folder_).string() + "\n";
    os::writeFileAtomic(notePath(), note);
}

fs::path RegisterFiles::draft(const std::string& name) const
{
    const fs::path drafts = temp() / kDrafts;
    std::error_code ec;
    fs::create_directories(drafts, ec);
    // The folder itself is tested, not the result of create_directories, which is also false when
    // the folder already exists.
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
    // A workbook goes aside only for a register that takes its place.
    std::error_code ec;
    // An error here is not tested: without the folder the note cannot be written, and nothing has
    // moved yet.
    fs::create_directories(asideFolder(), ec);
    std::vector<Aside> plan;
    for (const Register& reg : registers_)
        for (const fs::path& workbook : os::findFilesByMask(folder_, reg.name))
            plan.push_back({workbook, os::freeFileName(asideFolder() / workbook.filename())});
    // Noted before anything moves, the registers where they will lie.
    std::vector<Register> installed = registers_;
    // Only the copy gets the final paths. registers_ keeps the draft paths until each move
    // succeeds, so undo() looks for each file where it really is.
    for (Register& reg : installed)
        reg.path = folder_ / reg.name;
    writeNote(plan, installed);
    for (const Aside& workbook : plan) {
        if (!os::moveFile(workbook.from, workbook.path, ec))
            throw std::runtime_error("Не удалось убрать книгу пакета " + workbook.from.string() + ": " + reason(ec));
        // Recorded only after its move succeeded, so when a later move throws, undo() brings back
        // just the workbooks that left.
        aside_.push_back(workbook);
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
    if (!begun_)
        return;
    // A register is recognised by its current path, so `from` must be spelt as install() built it,
    // folder_ / name. Any other file is recorded as an archived workbook: undo() returns it,
    // finish() leaves it in the archive.
    const auto reg =
        std::find_if(registers_.begin(), registers_.end(), [&](const Register& r) { return r.path == from; });
    if (reg != registers_.end())
        reg->path = to;
    else
        aside_.push_back({from, to, true});
    writeNote(aside_, registers_);
}

void RegisterFiles::finish() noexcept
{
    if (!begun_)
        return;
    // Cleared first, so a later undo() does nothing and cannot touch registers that are now final.
    begun_ = false;
    for (const Aside& workbook : aside_)
        if (!workbook.archived)
            os::deleteFile(workbook.path);
    // The note goes after the workbooks: if the process dies in between, leftIn() still finds it
    // and the deletion can be completed.
    os::deleteFile(notePath());
    removeWorkFolders();
}

void RegisterFiles::removeWorkFolders() const noexcept
{
    // Only empty folders go: what another run left there stays.
    std::error_code ec;
    // The two subfolders go before "temp", which cannot be removed while it holds either. Failures
    // are ignored.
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
        // Registers are deleted before the workbooks return, because an installed register may
        // occupy the very name a workbook has to take back.
        for (const Register& reg : registers_) {
            std::error_code ec;
            // remove() returns false without an error when the file is already absent; that counts
            // as removed, and only a real error is reported.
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
                        reason(ec) + "), она в папке " + workbook.path.parent_path().string() + ".";
        }
        // If even one workbook could not return, the note stays, and with it the aside folder, so
        // leftIn() can offer the same undo again.
        if (back.size() == aside_.size())
            os::deleteFile(notePath());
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
        // The head is empty when no register could be deleted and no workbook set aside came back.
        // Then only the failure texts remain, and substr(1) drops the space each of them starts
        // with.
        if (head.empty())
            return text.empty() ? text : text.substr(1);
        return head + "." + text;
    } catch (...) {
        return "Реестры бюджета этого приёма могли остаться в папке " + temp().string() + ".";
    }
}

std::vector<RegisterFiles> RegisterFiles::leftIn(const fs::path& folder)
{
    std::vector<RegisterFiles> left;
    RegisterFiles place;
    place.folder_ = folder;
    std::error_code ec;
    // A missing aside folder sets ec, so the loop is skipped and the result is empty.
    for (fs::directory_iterator it(place.asideFolder(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto repn = noteRepn(it->path());
        const auto note = repn ? os::readWholeFile(it->path()) : std::nullopt;
        if (!note)
            continue;
        RegisterFiles files;
        files.begun_ = true;
        files.folder_ = folder;
        files.repn_ = *repn;
        // Held apart from aside_ because the note was written before the moves: its entries are
        // intentions until the files are found below.
        std::vector<Aside> plan;
        std::istringstream lines(*note);
        // Each line needs its three fields in order; one cut off before its second tab ends the
        // reading, and the entries before it are kept.
        for (std::string kind, name, where; std::getline(lines, kind, '\t') && std::getline(lines, name, '\t') &&
                                             std::getline(lines, where);) {
            if (kind == "aside" || kind == "archived")
                plan.push_back({folder / name, (kind == "aside" ? files.asideFolder() : folder) / where,
                                kind == "archived"});
            else if (kind == "register")
                files.registers_.push_back({name, folder / where});
        }
        // For example, the note says A.xls went aside, but no file is there: the register's path
        // is turned back to the drafts, so undo() deletes the draft and not the hospital's A.xls
        // still in the package.
        for (const Aside& workbook : plan) {
            if (fs::exists(workbook.path, ec)) {
                files.aside_.push_back(workbook);
                continue;
            }
            // Killed before this workbook went aside: its place holds it
            // still, and the register never left the drafts.
            for (Register& reg : files.registers_)
                if (reg.path == workbook.from)
                    reg.path = files.temp() / kDrafts / reg.name;
        }
        left.push_back(std::move(files));
    }
    return left;
}

} // namespace quorin::budget
