/*
 * Packs files into a ZIP archive in two passes: the first picks the files and checks their names,
 * the second registers them with libzip. Their contents are read and compressed only in zip_close,
 * so they must stay in place until then. Failures end in failWriting, after the archive is
 * discarded if it was open.
 */
#include "platform/zip/Package.h"

#include "platform/zip/Archive.h"

#include <zip.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

namespace quorin::zip {

namespace {

[[noreturn]] void failWriting(const fs::path& zipPath, const std::string& reason)
{
    throw ZipError("Не удалось записать пакет " + zipPath.string() + ": " + reason);
}

} // namespace

std::size_t writePackage(const fs::path& zipPath, const std::vector<fs::path>& files)
{
    // libzip reads a source file only when the archive is closed, and fails
    // the whole archive for a missing one: look first.
    std::vector<fs::path> present;
    std::set<std::string> names;
    for (const fs::path& file : files) {
        std::error_code ec;
        // A folder, or a path whose status cannot be read, is skipped like a missing file.
        if (!fs::is_regular_file(file, ec))
            continue;
        // Folders are not stored, so a/x.xml and b/x.xml would both become x.xml.
        if (!names.insert(file.filename().string()).second)
            failWriting(zipPath, "два файла с именем " + file.filename().string());
        present.push_back(file);
    }
    if (present.empty())
        return 0;

    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        failWriting(zipPath, text);
    }
    const auto discard = [&](const std::string& reason) {
        // The text is copied first, because zip_discard frees the archive that owns it.
        const std::string text = reason.empty() ? std::string(zip_strerror(archive)) : reason;
        zip_discard(archive);
        failWriting(zipPath, text);
    };
    for (const fs::path& file : present) {
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (!source)
            discard({});
        const zip_int64_t index = zip_file_add(archive, file.filename().c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // The archive owns the source only once zip_file_add succeeds; until then it must be
            // freed here.
            zip_source_free(source);
            discard({});
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0)
            discard({});
    }
    // zip_close writes a temporary file beside the target and renames it.
    if (zip_close(archive) != 0)
        discard({});
    return present.size();
}

} // namespace quorin::zip
