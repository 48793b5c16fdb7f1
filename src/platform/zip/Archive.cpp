#include "platform/zip/Archive.h"

#include "platform/os/Files.h"
#include "platform/text/Case.h"
#include "platform/text/Codepage.h"

#include <zip.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace quorin::zip {

struct Archive::Handle {
    zip_t* archive = nullptr;
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

std::string openErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The name as Windows archivers store it: UTF-8 only when the entry says so
// (libzip then gives the same bytes strictly as raw), else the OEM code page.
std::string decodedName(zip_t* archive, zip_uint64_t index)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (!raw)
        return {};
    if (strict && std::strcmp(raw, strict) == 0)
        return raw;
    return text::fromCp866(raw);
}

std::string baseNameOf(const std::string& name)
{
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Why an entry's name could lead out of the folder it is extracted into;
// empty when it cannot. Windows archives use "\" as well as "/".
std::string unsafeNameReason(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return "задан абсолютный путь";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "задан путь с именем диска";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return "путь выходит за пределы папки";
        start = end + 1;
    }
    return {};
}

enum class EntryKind { File, Folder, Link, Other };

EntryKind entryKind(zip_t* archive, zip_uint64_t index, const std::string& name)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    const bool endsWithSeparator = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        switch ((attributes >> 16) & S_IFMT) {
        case S_IFLNK: return EntryKind::Link;
        case S_IFDIR: return EntryKind::Folder;
        case S_IFREG:
        case 0: return endsWithSeparator ? EntryKind::Folder : EntryKind::File;
        default: return EntryKind::Other;
        }
    }
    constexpr zip_uint32_t dosDirectory = 0x10;
    return endsWithSeparator || (attributes & dosDirectory) ? EntryKind::Folder : EntryKind::File;
}

[[noreturn]] void refuse(const fs::path& archive, const std::string& entry, const std::string& reason)
{
    throw ZipError("Пакет " + archive.filename().string() + " не принят: элемент \"" + entry + "\" — " + reason +
                   ".");
}

// What the chosen entries of one extraction may hold together. They are all
// held in memory until every one is read; a month's exchange files are a few
// tens of megabytes, and an entry that claims or unpacks to more (a ZIP bomb)
// is refused before it can take the memory of the run.
constexpr std::size_t maxExtractedBytes = 256u * 1024 * 1024;

[[noreturn]] void tooLarge(const fs::path& path, const Entry& entry)
{
    throw ZipError("Элемент \"" + entry.name + "\" пакета " + path.filename().string() +
                   " не распакован: пакет распаковывается не более чем на " +
                   std::to_string(maxExtractedBytes / (1024 * 1024)) + " МБ");
}

// The entry's bytes; `budget` is what the extraction may still read, and
// loses what this entry took.
std::string readEntry(zip_t* archive, const fs::path& path, const Entry& entry, std::size_t& budget)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, entry.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > budget)
        tooLarge(path, entry);
    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (!file)
        throw ZipError("Не удалось прочитать элемент \"" + entry.name + "\" пакета " + path.filename().string() + ": " +
                       zip_strerror(archive));
    std::string bytes;
    char buffer[64 * 1024];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        if (static_cast<std::size_t>(n) > budget - bytes.size()) {
            zip_fclose(file);
            tooLarge(path, entry);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string error = n < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (n < 0)
        throw ZipError("Не удалось прочитать элемент \"" + entry.name + "\" пакета " + path.filename().string() + ": " +
                       error);
    budget -= bytes.size();
    return bytes;
}

} // namespace

Archive::Archive(fs::path path, std::unique_ptr<Handle> handle, std::vector<Entry> entries)
    : path_(std::move(path)), handle_(std::move(handle)), entries_(std::move(entries))
{
}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Archive Archive::open(const fs::path& path)
{
    int code = 0;
    auto handle = std::make_unique<Handle>();
    handle->archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!handle->archive)
        throw ZipError("Не удалось открыть пакет " + path.string() + ": " + openErrorText(code));
    zip_t* archive = handle->archive;

    std::vector<Entry> entries;
    // The files are unpacked without their folders, into a folder where case
    // does not tell names apart: a second file of the same name would take
    // the first one's place.
    std::map<std::string, std::string> fileNames; // the folded base name, the entry's name
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        Entry entry;
        entry.index = static_cast<std::size_t>(index);
        entry.name = decodedName(archive, index);
        entry.baseName = baseNameOf(entry.name);
        if (const std::string reason = unsafeNameReason(entry.name); !reason.empty())
            refuse(path, entry.name, reason);
        switch (entryKind(archive, index, entry.name)) {
        case EntryKind::Link: refuse(path, entry.name, "ссылка");
        case EntryKind::Other: refuse(path, entry.name, "не файл и не папка");
        case EntryKind::Folder: entry.isFolder = true; break;
        case EntryKind::File: entry.isFolder = entry.baseName.empty() || entry.baseName == "."; break;
        }
        if (!entry.isFolder) {
            const auto [first, added] = fileNames.try_emplace(text::foldCase(entry.baseName), entry.name);
            if (!added)
                throw ZipError("Пакет " + path.filename().string() + " не принят: в нём два файла с именем " +
                               entry.baseName + " — \"" + first->second + "\" и \"" + entry.name + "\".");
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME))
            entry.modified = stat.mtime;
        entries.push_back(std::move(entry));
    }
    return Archive(path, std::move(handle), std::move(entries));
}

void Archive::extract(const std::vector<std::size_t>& chosen, const fs::path& folder) const
{
    std::vector<std::pair<const Entry*, std::string>> files;
    std::size_t budget = maxExtractedBytes;
    for (const std::size_t index : chosen) {
        if (index >= entries_.size())
            throw ZipError("В пакете " + path_.filename().string() + " нет элемента с номером " +
                           std::to_string(index));
        const Entry& entry = entries_[index];
        if (!entry.isFolder)
            files.emplace_back(&entry, readEntry(handle_->archive, path_, entry, budget));
    }
    for (const auto& [entry, bytes] : files) {
        const fs::path target = folder / entry->baseName;
        // Whatever lay there before, the file gets a new file's permissions.
        os::writeFileAtomic(target, bytes, os::FileAccess::Fresh);
        if (entry->modified != 0) {
            std::error_code ec;
            const auto time = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(entry->modified));
            fs::last_write_time(target, time, ec);
        }
    }
}

} // namespace quorin::zip
