#include "platform/text/Codepage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace quorin::text {
namespace {

constexpr std::string_view replacementChar = "\xEF\xBF\xBD"; // U+FFFD

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts everything it can; at an input sequence it cannot convert it
    // writes `substitute` and skips `skip` bytes of input.
    std::string convert(std::string_view in, std::string_view substitute, size_t skip)
    {
        std::string out;
        out.reserve(in.size() * 2);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, dst);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): substitute and go on.
            out.append(substitute);
            const size_t n = std::min(skip, srcLeft);
            src += n;
            srcLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t utf8SequenceLength(unsigned char b)
{
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

// Length of the well-formed UTF-8 sequence at s[i]; 0 when none starts there.
size_t wellFormedLength(std::string_view s, size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    const size_t len = utf8SequenceLength(b);
    if (len == 1 || i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return len;
}

std::string fromUtf8(std::string_view utf8, const char* codepage)
{
    // Skip one whole character at a time so that one unmappable letter gives one "?".
    Iconv cv(codepage, "UTF-8");
    std::string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = pos;
        while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80)
            ++end;
        out.append(utf8.substr(pos, end - pos));
        if (end == utf8.size())
            break;
        const size_t len = std::min(utf8SequenceLength(static_cast<unsigned char>(utf8[end])), utf8.size() - end);
        out.append(cv.convert(utf8.substr(end, len), "?", len));
        pos = end + len;
    }
    return out;
}

} // namespace

std::string fromCp1251(std::string_view bytes)
{
    return Iconv("UTF-8", "CP1251").convert(bytes, replacementChar, 1);
}

std::string fromCp866(std::string_view bytes)
{
    return Iconv("UTF-8", "CP866").convert(bytes, replacementChar, 1);
}

std::string toCp1251(std::string_view utf8)
{
    return fromUtf8(utf8, "CP1251");
}

std::string toCp866(std::string_view utf8)
{
    return fromUtf8(utf8, "CP866");
}

bool isValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = wellFormedLength(bytes, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::wstring toWide(std::string_view utf8)
{
    static_assert(sizeof(wchar_t) == 4, "one wchar_t per character");
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const size_t len = wellFormedLength(utf8, i);
        if (len == 0) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = len == 1 ? lead : lead & (0x7F >> len);
        for (size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return out;
}

} // namespace quorin::text
