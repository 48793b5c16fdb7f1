#include "platform/os/FileNames.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::os {
namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isDirectory(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec);
}

} // namespace

std::string foldFileNameCase(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + ('a' - 'A')) : static_cast<char>(b);
            continue;
        }
        // Cyrillic capitals are two-byte sequences D0 80..D0 AF (U+0400..U+042F).
        if (b == 0xD0 && i + 1 < name.size()) {
            const auto b2 = static_cast<unsigned char>(name[i + 1]);
            if (b2 >= 0x80 && b2 <= 0xAF) {
                const char32_t c = ((b & 0x1F) << 6) | (b2 & 0x3F);
                appendUtf8(out, c < 0x410 ? c + 0x50 : c + 0x20);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

std::optional<fs::path> findFileCaseInsensitive(const fs::path& folder, std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    if (fs::exists(exact, ec) && !fs::is_directory(exact, ec))
        return exact;

    const std::string wanted = foldFileNameCase(name);
    std::vector<std::string> matches;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (foldFileNameCase(candidate) == wanted && !isDirectory(*it))
            matches.push_back(candidate);
    }
    if (matches.empty())
        return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

} // namespace quorin::os
