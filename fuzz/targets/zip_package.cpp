// A received ZIP package as the exchange set-up opens it: the entry listing
// with its name decoding, the refusal of unsafe entries, and the extraction
// of every entry into a folder.
#include "FuzzInput.h"

#include "platform/zip/Archive.h"

#include <numeric>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = fuzz::freshFolder("zip");
    const auto file = fuzz::writeInput(folder, "package.zip", data, size);
    const auto out = fuzz::freshFolder("zip-out");
    try {
        const zip::Archive archive = zip::Archive::open(file);
        std::vector<std::size_t> all(archive.entries().size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        archive.extract(all, out);
    } catch (const zip::ZipError&) {
    }
    return 0;
}
