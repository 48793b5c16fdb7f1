/*
 * Writes test archives with libzip and lists them again through Python, so the writer is checked
 * by a different implementation. writeZip adds the entries in order and sets their attributes and
 * times, but the file itself is produced only by the final zip_close. Any failure before or at
 * that point discards the archive and throws.
 */
#include "ZipBuilder.h"

#include "platform/os/Process.h"
#include "platform/text/Codepage.h"

#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace quorin::test {

void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path.string());
    // The error text belongs to the archive, so the message is built before zip_discard frees it.
    auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const auto& item : items) {
        const bool utf8 = item.naming == ZipItem::Naming::Utf8Flag;
        const std::string stored = utf8 ? item.name : text::toCp866(item.name);
        const zip_flags_t naming = utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
        zip_int64_t index = -1;
        if (item.folder) {
            index = zip_dir_add(archive, stored.c_str(), naming);
        } else {
            // The final 0 means libzip neither copies nor frees the bytes. It reads them in
            // zip_close, so the caller's items must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
            if (!source)
                fail("source " + item.name);
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry. On success the
            // archive owns the source; on failure it is still ours and must be freed.
            index = zip_file_add(archive, stored.c_str(), source, naming | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            fail("add " + item.name);
        const auto at = static_cast<zip_uint64_t>(index);
        // Unix keeps the file type and permissions in the upper 16 bits: a regular file with 0644
        // is octal 100644, stored as 0x81A40000. Plain folders keep the attributes libzip gives
        // them.
        if (item.link || !item.folder) {
            const unsigned type = item.link ? S_IFLNK : S_IFREG;
            const unsigned mode = item.link ? 0777 : item.mode;
            if (zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (type | mode) << 16) != 0)
                fail("attributes " + item.name);
        }
        if (item.modified != 0 && zip_file_set_mtime(archive, at, item.modified, 0) != 0)
            fail("time " + item.name);
    }
    // A failed zip_close leaves the archive open, so fail can still read its error and discard it.
    if (zip_close(archive) != 0)
        fail("close " + path.string());
}

std::string zipListingByPython(const std::filesystem::path& archive, const std::filesystem::path& scratch)
{
    const int rc = os::runProgram("/usr/bin/python3",
                                  {"-c",
                                   "import sys, zipfile\n"
                                   "with open(sys.argv[2], 'w') as o:\n"
                                   "    for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                   "        o.write('%s %d %d\\n' % (i.filename, i.compress_type, i.flag_bits & 6))\n",
                                   archive.string(), scratch.string()});
    // Checked before reading, so a listing left in scratch by an earlier run is not returned as
    // the result of a failed one.
    if (rc != 0)
        throw std::runtime_error("python3 could not read " + archive.string());
    std::ifstream in(scratch, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace quorin::test
