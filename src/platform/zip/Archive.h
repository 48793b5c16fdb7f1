#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Reading ZIP archives: the exchange packages come zipped from Windows.
namespace quorin::zip {

// An archive that cannot be read, an entry that must not be extracted, or a
// file that cannot be written. The message names the archive and the entry.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Entry {
    std::size_t index = 0;
    // The stored name in UTF-8: as it stands when the entry carries the UTF-8
    // flag (or is plain ASCII), else read as CP866, the code page of Windows
    // archivers.
    std::string name;
    // The last part of the name, after the last "/" or "\".
    std::string baseName;
    bool isFolder = false;
    std::time_t modified = 0; // 0 when unknown
};

// An archive opened for reading. Opening refuses an archive that holds an
// entry whose name could lead outside the folder it is extracted into (a ".."
// part, a leading "/" or "\", a drive), a link, any other entry that is
// neither a file nor a folder, or two files of the same name (without regard
// to case, whatever their folders): nothing of such an archive is ever
// extracted.
class Archive {
public:
    static Archive open(const std::filesystem::path& path);
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    const std::filesystem::path& path() const { return path_; }
    const std::vector<Entry>& entries() const { return entries_; }

    // Writes the chosen entries (indexes of entries()) into `folder` under
    // their base names, without the folders the archive stores. Every entry
    // is read and checked before the first file is written; each file is
    // written whole under a temporary name and renamed, keeps the entry's
    // modification time, and gets the usual permissions of a new file (never
    // an executable bit). A folder entry is skipped. The chosen entries
    // together may unpack to no more than 256 MB: an entry that claims or
    // unpacks to more is refused before anything is written.
    void extract(const std::vector<std::size_t>& chosen, const std::filesystem::path& folder) const;

private:
    struct Handle;
    Archive(std::filesystem::path path, std::unique_ptr<Handle> handle, std::vector<Entry> entries);

    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
    std::vector<Entry> entries_;
};

} // namespace quorin::zip
