#pragma once

#include <filesystem>
#include <vector>

// Writing ZIP archives: the exchange packages the output sends.
namespace quorin::zip {

// Packs the listed files that exist into the archive `zipPath`, each under
// its base name (no folders stored), deflated at the highest level. A listed
// file that does not exist is left out. Nothing appears under `zipPath` until
// the archive is complete; an existing archive of that name is replaced only
// then. With no file to pack no archive is written and an existing one stays.
// Returns the number of files packed; throws ZipError (Archive.h) when the
// archive cannot be written, leaving no file behind.
std::size_t writePackage(const std::filesystem::path& zipPath, const std::vector<std::filesystem::path>& files);

} // namespace quorin::zip
