#include "platform/os/FileNames.h"

#include "platform/text/Case.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

bool isDirectory(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec);
}

} // namespace

std::optional<fs::path> findFileCaseInsensitive(const fs::path& folder, std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    if (fs::exists(exact, ec) && !fs::is_directory(exact, ec))
        return exact;

    const std::string wanted = text::foldCase(name);
    std::vector<std::string> matches;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (text::foldCase(candidate) == wanted && !isDirectory(*it))
            matches.push_back(candidate);
    }
    if (matches.empty())
        return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

} // namespace quorin::os
