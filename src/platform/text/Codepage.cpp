/*
 * Converts between single-byte code pages and UTF-8 with tables derived from one array of 128 code
 * points per page. Decoding looks each high byte up in a table of ready UTF-8 sequences; encoding
 * tries a direct table for U+0400..U+047F first and falls back to a binary search over sorted code
 * points. ASCII passes unchanged both ways, so only bytes from 0x80 up need the tables. The free
 * functions at the end choose one of two shared tables, each built at its first use and only read
 * from then on.
 */
#include "platform/text/Codepage.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quorin::text {
namespace {

// The upper halves of the code pages (bytes 0x80..0xFF) as Unicode; the lower
// halves are ASCII. 0xFFFD marks the one byte Windows-1251 leaves undefined.
constexpr std::array<char16_t, 128> cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Indexed by the byte minus 0x80, like the table above. The small Cyrillic letters stand in two
// runs (0xA0..0xAF and 0xE0..0xEF) with box drawing between them, so no fixed offset could replace
// the table.
constexpr std::array<char16_t, 128> cp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Both directions of one code page, built once from its upper half.
class Codepage {
public:
    explicit Codepage(const std::array<char16_t, 128>& high)
    {
        for (std::size_t i = 0; i < high.size(); ++i) {
            const char32_t cp = high[i];
            std::string bytes;
            appendUtf8(bytes, cp); // two or three bytes: the code pages hold nothing beyond U+FFFF
            auto& out = utf8_[i];
            std::copy(bytes.begin(), bytes.end(), out.bytes);
            out.length = static_cast<unsigned char>(bytes.size());
            // One or two here; the entries below 0x80 keep their zero, so decode can sum this
            // table over any byte without testing for ASCII first.
            extra_[0x80 + i] = static_cast<unsigned char>(bytes.size() - 1);
            // The undefined byte is left out of the reverse table, so U+FFFD encodes as "?" and
            // not as 0x98.
            if (cp != 0xFFFD)
                reverse_[count_++] = {cp, static_cast<unsigned char>(0x80 + i)};
            // The stored byte is at least 0x80, which leaves 0 free to mean "none". In
            // Windows-1251, U+0410 stands at index 0x40, so cyrillic_[0x10] becomes 0xC0.
            if (cp >= 0x400 && cp < 0x480)
                cyrillic_[cp - 0x400] = static_cast<char>(0x80 + i);
        }
        // byteOf searches by bisection and needs this order. Only the filled part is sorted: an
        // unused entry has code point 0 and would move to the front.
        std::sort(reverse_.begin(), reverse_.begin() + count_,
                  [](const Entry& a, const Entry& b) { return a.codePoint < b.codePoint; });
    }

    std::string decode(std::string_view bytes) const
    {
        std::string out;
        decode(bytes, out);
        return out;
    }

    // The length is counted first and the text written in one go. ASCII,
    // most of a field the engine pads with blanks, goes eight bytes at a
    // time, and a text of ASCII alone is copied as it is.
    void decode(std::string_view bytes, std::string& out) const
    {
        const char* in = bytes.data();
        const std::size_t size = bytes.size();
        std::size_t extra = 0;
        std::size_t i = 0;
        // A block of eight ASCII bytes adds nothing to the count and is skipped whole.
        for (; i + 8 <= size; i += 8)
            if (!isAscii8(in + i))
                for (std::size_t j = i; j < i + 8; ++j)
                    extra += extra_[static_cast<unsigned char>(in[j])];
        for (; i < size; ++i)
            extra += extra_[static_cast<unsigned char>(in[i])];
        // Each byte from 0x80 up adds at least one, so a sum of zero proves the text is ASCII
        // alone.
        if (extra == 0) {
            out.assign(bytes);
            return;
        }
        // The exact final size, which lets put write without checking bounds. The Windows-1251
        // bytes B9 35 ("№5") have size 2 and extra 2, giving 4 bytes. The input must not be a view
        // of `out`, whose storage is resized and overwritten here while the input is still being
        // read.
        out.resize(size + extra);
        char* to = out.data();
        for (i = 0; i + 8 <= size; i += 8) {
            if (isAscii8(in + i)) {
                std::memcpy(to, in + i, 8);
                to += 8;
            } else {
                // One high byte sends the whole block through put, its ASCII bytes included.
                for (std::size_t j = i; j < i + 8; ++j)
                    to = put(to, in[j]);
            }
        }
        for (; i < size; ++i)
            to = put(to, in[i]);
    }

    std::string encode(std::string_view utf8) const
    {
        std::string out(utf8.size(), '\0'); // never longer than its UTF-8
        // The buffer is as long as the UTF-8 text and each character yields one byte, so nothing
        // is dropped; the resize cuts off the unused tail.
        out.resize(encode(utf8, out.data(), out.size()));
        return out;
    }

    // Returns the bytes the whole text needs, even when that is more than `capacity`; the excess
    // is counted but not written. A result above `capacity` therefore means the output was cut
    // short. No terminating NUL is added.
    std::size_t encode(std::string_view utf8, char* out, std::size_t capacity) const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < utf8.size(); ++n) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            char byte = static_cast<char>(b);
            if (b < 0x80) {
                ++i;
            } else if ((b == 0xD0 || b == 0xD1) && i + 1 < utf8.size() &&
                       (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80 &&
                       cyrillic_[((b & 0x01u) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu)]) {
                // the Russian letters, U+0400..U+047F: the bulk of the program's texts
                byte = cyrillic_[((b & 0x01u) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu)];
                // The low bit of the lead byte is bit 6 of the index: D1 8F gives 0x40 | 0x0F =
                // 0x4F, which is U+044F. A letter whose entry is 0 takes the branch below and ends
                // as "?".
                i += 2;
            } else {
                byte = byteOf(nextCharacter(utf8, i)); // a broken sequence is one bad byte, U+FFFD
            }
            // `n` goes on counting past the capacity, for the return value.
            if (n < capacity)
                out[n] = byte;
        }
        return n;
    }

private:
    struct Utf8 {
        char bytes[3];
        unsigned char length;
    };
    struct Entry {
        char32_t codePoint;
        unsigned char byte;
    };

    // One byte's UTF-8 at `to`; where it ends.
    char* put(char* to, char c) const
    {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *to = c;
            return to + 1;
        }
        // two bytes or three, copied as such: a memcpy of a varying length is a call
        const auto& u = utf8_[b - 0x80];
        // Two bytes are copied unconditionally, because no entry of either page lies below U+0080.
        to[0] = u.bytes[0];
        to[1] = u.bytes[1];
        if (u.length == 3)
            to[2] = u.bytes[2];
        return to + u.length;
    }

    static bool isAscii8(const char* at)
    {
        // The copy through memcpy allows an address that is not aligned for a 64-bit word.
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        // The mask picks the top bit of each of the eight bytes, so the byte order of the machine
        // does not matter.
        return (word & 0x8080808080808080u) == 0;
    }

    // The way back for characters the Cyrillic table does not answer; a code point that the page
    // lacks becomes "?".
    char byteOf(char32_t cp) const
    {
        const auto end = reverse_.begin() + count_;
        const auto it = std::lower_bound(reverse_.begin(), end, cp,
                                         [](const Entry& e, char32_t value) { return e.codePoint < value; });
        return it != end && it->codePoint == cp ? static_cast<char>(it->byte) : '?';
    }

    std::array<Utf8, 128> utf8_{};
    std::array<unsigned char, 256> extra_{}; // the bytes a byte's UTF-8 has beyond one
    std::array<char, 128> cyrillic_{}; // U+0400..U+047F to its byte, 0 where the code page has none
    // Sorted by code point; only the first count_ entries are valid, 127 for Windows-1251 and 128
    // for CP866.
    std::array<Entry, 128> reverse_{};
    std::size_t count_ = 0;
};

const Codepage& cp1251()
{
    // A local static is initialised once even when several threads make the first call together.
    static const Codepage table(cp1251High);
    return table;
}

const Codepage& cp866()
{
    static const Codepage table(cp866High);
    return table;
}

} // namespace

std::string fromCp1251(std::string_view bytes)
{
    return cp1251().decode(bytes);
}

void fromCp1251(std::string_view bytes, std::string& out)
{
    cp1251().decode(bytes, out);
}

std::string fromCp866(std::string_view bytes)
{
    return cp866().decode(bytes);
}

std::string toCp1251(std::string_view utf8)
{
    return cp1251().encode(utf8);
}

std::string toCp866(std::string_view utf8)
{
    return cp866().encode(utf8);
}

std::size_t toCp1251(std::string_view utf8, char* out, std::size_t capacity)
{
    return cp1251().encode(utf8, out, capacity);
}

bool isValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8Length(bytes, i);
        // utf8Length gives 1 both for ASCII and for a byte that begins no well-formed sequence;
        // the top bit tells them apart. An empty text is valid.
        if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
        i += length;
    }
    return true;
}

} // namespace quorin::text
