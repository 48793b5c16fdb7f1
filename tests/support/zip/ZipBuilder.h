#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::test {

// One entry of a package a test builds.
struct ZipItem {
    std::string name;  // UTF-8
    std::string bytes; // the content, or the target of a link
    enum class Naming { Cp866, Utf8Flag } naming = Naming::Cp866;
    bool link = false;   // stored as a Unix symbolic link
    bool folder = false; // a folder entry (name ending in "/")
    unsigned mode = 0644; // Unix permissions stored for a file
    std::time_t modified = 0; // 0: now
};

// Writes a ZIP archive as a Windows archiver would (names in CP866 without
// the UTF-8 flag) unless an item asks otherwise.
void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);

// What python3's zipfile reads of an archive, an independent reader: a line
// per entry with its name, method and deflate-level bits ("a.xml 8 2":
// deflated, maximum). `scratch` is a file the listing passes through.
std::string zipListingByPython(const std::filesystem::path& archive, const std::filesystem::path& scratch);

} // namespace quorin::test
