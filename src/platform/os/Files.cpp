#include "platform/os/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

// Creates an empty, uniquely named file beside `target` and returns its path
// and open descriptor.
std::pair<fs::path, int> makeTempBeside(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("Не удалось создать временный файл в папке " + folder.string() + ": " +
                                 std::strerror(errno));
    return {fs::path(pattern), fd};
}

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Renames without replacing an existing target; 0 or an errno value.
int renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing target too.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec)))
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The files a folder's emptying keeps, by device and inode: what the path
// names now, however it is reached.
using KeptFiles = std::vector<std::pair<dev_t, ino_t>>;

bool kept(const KeptFiles& keep, const struct stat& st)
{
    for (const auto& [dev, ino] : keep)
        if (dev == st.st_dev && ino == st.st_ino)
            return true;
    return false;
}

// Empties the folder open as `folderFd` (and closes it), depth first, but for
// the kept files and the folders that hold them. Every step goes from the
// descriptor of the folder it is in and never through a link, so nothing
// outside the folder is touched, whatever is renamed or linked meanwhile.
// False when something else stays; `keptAny` is set when a kept file stays.
bool emptyOpenFolder(int folderFd, const KeptFiles& keep, bool& keptAny)
{
    DIR* folder = fdopendir(folderFd);
    if (!folder) {
        close(folderFd);
        return false;
    }
    // Collect first: removing entries while reading the folder may skip some.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int fd = dirfd(folder);
    bool ok = true;
    for (const auto& name : names) {
        struct stat st{};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            bool keptBelow = false;
            const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !emptyOpenFolder(sub, keep, keptBelow))
                ok = false;
            keptAny = keptAny || keptBelow;
            if (!keptBelow && unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (S_ISREG(st.st_mode) && kept(keep, st)) {
            keptAny = true;
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    closedir(folder);
    return ok;
}

} // namespace

std::optional<std::string> readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return s.str();
}

void writeFileAtomic(const fs::path& path, std::string_view bytes, FileAccess access)
{
    // Named apart, not as a structured binding: a lambda may capture these.
    const auto made = makeTempBeside(path);
    const fs::path& temp = made.first;
    const int fd = made.second;
    auto fail = [&](const char* what) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        throw std::runtime_error(std::string("Не удалось ") + what + " файл " + path.string() + ": " +
                                 std::strerror(err));
    };
    struct stat existing{};
    const mode_t mode = access == FileAccess::OwnerOnly                                 ? 0600
                        : access == FileAccess::Keep && stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                                           : (0666 & ~currentUmask());
    if (fchmod(fd, mode) != 0)
        fail("записать");
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("записать");
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(fd) != 0)
        fail("записать");
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        throw std::runtime_error("Не удалось записать файл " + path.string() + ": " + std::strerror(err));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        throw std::runtime_error("Не удалось заменить файл " + path.string() + ": " + std::strerror(err));
    }
}

bool copyFile(const fs::path& from, const fs::path& to, bool failIfExists)
{
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return false;
    if (failIfExists && fs::exists(fs::symlink_status(to, ec)))
        return false;
    fs::path temp;
    try {
        auto made = makeTempBeside(to);
        temp = made.first;
        close(made.second);
    } catch (const std::runtime_error&) {
        return false;
    }
    auto drop = [&] {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    };
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec))
        return drop();
    fs::permissions(temp, fs::status(from, ec).permissions(), ec);
    const auto written = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(temp, written, ec);
    if (failIfExists)
        return renameNoReplace(temp, to) == 0 ? true : drop();
    if (rename(temp.c_str(), to.c_str()) != 0)
        return drop();
    return true;
}

bool moveFile(const fs::path& from, const fs::path& to)
{
    std::error_code ignored;
    return moveFile(from, to, ignored);
}

bool moveFile(const fs::path& from, const fs::path& to, std::error_code& error)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    const int err = renameNoReplace(from, to);
    if (err == 0)
        return true;
    error = std::error_code(err, std::system_category());
    if (err != EXDEV || !fs::is_regular_file(fs::symlink_status(from, ec)))
        return false;
    if (!copyFile(from, to, true))
        return false;
    if (!deleteFile(from)) {
        error = std::error_code(errno, std::system_category());
        return false;
    }
    error.clear();
    return true;
}

bool deleteFile(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return false;
    return unlink(path.c_str()) == 0;
}

bool clearFolder(const fs::path& folder, const std::vector<fs::path>& keep)
{
    KeptFiles keptFiles;
    for (const auto& file : keep)
        if (struct stat st{}; lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            keptFiles.emplace_back(st.st_dev, st.st_ino);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool keptAny = false;
    return emptyOpenFolder(fd, keptFiles, keptAny);
}

} // namespace quorin::os
