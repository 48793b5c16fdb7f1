/*
 * Keeps fuzz inputs on disk under one lazily made folder that all callers share. Named subfolders
 * are cleared and recreated inside it, then inputs are written there. Setup and write failures
 * throw.
 */
#include "FuzzInput.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace quorin::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path folder;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quorin-fuzz.XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern is the real path only after this call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder under " + fs::temp_directory_path().string());
        folder = pattern;
    }
    ~Scratch()
    {
        // With an error code, a failed removal cannot throw out of the destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

} // namespace

const fs::path& scratchFolder()
{
    static const Scratch scratch;
    return scratch.folder;
}

fs::path freshFolder(std::string_view name)
{
    const fs::path folder = scratchFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path writeInput(const fs::path& folder, std::string_view name, const std::uint8_t* data, std::size_t size)
{
    const fs::path file = folder / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushing here reveals buffered write errors that the stream's destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

} // namespace quorin::fuzz
