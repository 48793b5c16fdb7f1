#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and writes, and the file operations the program used from
// Windows (copy, move, delete, emptying a folder).
namespace quorin::os {

// The file's bytes; nullopt when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Who may read a file that is written.
enum class FileAccess {
    Keep,      // an existing file keeps its permissions; a new one gets the umask's
    OwnerOnly, // readable and writable by its owner alone (0600), new or not
    Fresh,     // the umask's, as for a new file, whatever the replaced file had
};

// Writes the bytes to a temporary name in the same folder and renames it over
// `path`, so readers see the old file or the new one, never half of it.
// Throws std::runtime_error on failure, leaving no temporary file behind.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access = FileAccess::Keep);

// Copies a file with its permissions and modification time, through a
// temporary name beside the target. With failIfExists an existing target is
// never replaced (also not by a file that appears meanwhile). False on any
// failure.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists);

// Moves a file or folder; an existing target is not replaced. Works across
// file systems by copying a file and deleting the source. False on failure,
// with the system's reason in `error` where it is given.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// Deletes one file (not a folder); false when it is missing or stays.
bool deleteFile(const std::filesystem::path& path);

// Deletes every file and subfolder of the folder, depth first, keeping the
// folder itself, and the files of `keep` (regular files, told by what they
// are rather than by how their paths are spelled) with the folders that hold
// them. A link is removed as a link and never followed, and a folder that is
// itself a link is not emptied. True when nothing else stays.
bool clearFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep = {});

} // namespace quorin::os
