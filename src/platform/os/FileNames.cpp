/*
 * Finds files and folders by names compared without regard to case. Mask searches and single-name
 * lookups both fold the names first and sort what they find, since a directory is read in no set
 * order. A folder that cannot be read gives an empty result, not an exception. freeFileName() only
 * probes names and creates nothing, so the name it returns is not reserved.
 */
#include "platform/os/FileNames.h"

#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

bool isDirectory(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec);
}

// Gives one element per code point, so "?" takes a whole Cyrillic letter although UTF-8 stores it
// in two bytes. nextCodePoint() moves `at` forward.
std::u32string foldedCharacters(std::string_view utf8)
{
    std::u32string result;
    for (size_t at = 0; at < utf8.size();)
        result.push_back(text::foldCase(text::nextCodePoint(utf8, at)));
    return result;
}

} // namespace

bool matchesMask(std::string_view name, std::string_view mask)
{
    const std::u32string n = foldedCharacters(name);
    const std::u32string m = foldedCharacters(mask);
    // Greedy, going back to the last "*" on a mismatch: each "*" only ever
    // takes one character more, so this stays linear in practice.
    size_t i = 0, j = 0;
    // The last "*" met in the mask, and the place in the name where the text after it is now being
    // tried.
    size_t starAt = std::u32string::npos, nameAtStar = 0;
    while (i < n.size()) {
        if (j < m.size() && (m[j] == U'?' || m[j] == n[i])) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == U'*') {
            starAt = j++;
            nameAtStar = i;
        } else if (starAt != std::u32string::npos) {
            // The star takes one more character and the rest of the mask is tried again. For "aab"
            // and "*ab", "b" first fails on the second "a"; the star then takes the first "a" and
            // "ab" fits.
            j = starAt + 1;
            i = ++nameAtStar;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars may be left: "a" fits "a**" but not "a?".
    while (j < m.size() && m[j] == U'*')
        ++j;
    return j == m.size();
}

std::vector<fs::path> findFilesByMask(const fs::path& folder, std::string_view mask)
{
    struct Found {
        std::string folded;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        // The type is looked up only for names that fit. Braces evaluate left to right, so the
        // name is folded before it is moved from.
        if (matchesMask(name, mask) && it->is_regular_file(typeError))
            found.push_back({text::foldCase(name), std::move(name)});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return std::tie(a.folded, a.name) < std::tie(b.folded, b.name); });
    std::vector<fs::path> result;
    for (const auto& f : found)
        result.push_back(folder / f.name);
    return result;
}

namespace {

// The entry of the folder called `name` without regard to case, a file or a
// folder as asked.
std::optional<fs::path> findEntryCaseInsensitive(const fs::path& folder, std::string_view name, bool wantFolder)
{
    // Joining an empty name would give the folder itself, which a folder search would then return.
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    // An exact name of the wrong kind does not end the search; the scan below may still find
    // another spelling.
    if (fs::exists(exact, ec) && fs::is_directory(exact, ec) == wantFolder)
        return exact;

    const std::string wanted = text::foldCase(name);
    std::vector<std::string> matches;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (text::foldCase(candidate) == wanted && isDirectory(*it) == wantFolder)
            matches.push_back(candidate);
    }
    if (matches.empty())
        return std::nullopt;
    // Capitals come first in byte order, so "A.dbf" wins over "a.dbf".
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

} // namespace

std::optional<fs::path> findFileCaseInsensitive(const fs::path& folder, std::string_view name)
{
    return findEntryCaseInsensitive(folder, name, false);
}

std::optional<fs::path> findFolderCaseInsensitive(const fs::path& folder, std::string_view name)
{
    return findEntryCaseInsensitive(folder, name, true);
}

fs::path freeFileName(const fs::path& target)
{
    std::error_code ec;
    // Links are not followed, so a dangling link counts as a taken name too.
    if (!fs::exists(fs::symlink_status(target, ec)))
        return target;
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar_1.gz".
    const std::string stem = target.stem().string();
    const std::string extension = target.extension().string();
    for (int i = 1;; ++i) {
        auto candidate = target.parent_path() / (stem + "_" + std::to_string(i) + extension);
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
}

} // namespace quorin::os
