/*
 * Builds a file URL from the path's bytes. Since "%" is encoded too, a name that already contains
 * "%20" becomes "%2520" and still means the same file.
 */
#include "platform/office/FileUrl.h"

namespace quorin::office::detail {

std::string fileUrl(const std::filesystem::path& path)
{
    static const char hex[] = "0123456789ABCDEF";
    const std::string native = std::filesystem::absolute(path).lexically_normal().string();
    std::string url = "file://";
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F.
    for (const unsigned char c : native) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

} // namespace quorin::office::detail
