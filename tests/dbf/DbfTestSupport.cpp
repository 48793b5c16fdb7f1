/*
 * Assembles a table image in memory in one pass: lengths are worked out from the field list and
 * put into the 32-byte prefix, then descriptors and records are appended. Nothing is checked, so
 * record texts that do not match the field lengths give a table that contradicts its own header.
 */
#include "DbfTestSupport.h"

namespace dbftest {

std::string rawDbf(const std::vector<RawField>& fields, const std::vector<std::string>& records,
                   std::uint8_t languageDriver)
{
    // Starts at 1 for the deleted flag: fields of 3 and 4 bytes give 8.
    std::size_t recordLength = 1;
    for (const RawField& f : fields)
        recordLength += static_cast<std::size_t>(f.length);
    const std::size_t headerLength = 32 + 32 * fields.size() + 1;

    std::string out(32, '\0');
    out[0] = 0x03;
    out[1] = 124;
    out[2] = 3;
    out[3] = 15;
    // Low byte first: a header length of 97 is written as 0x61, 0x00.
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(4, static_cast<std::uint32_t>(records.size()), 4);
    put(8, static_cast<std::uint32_t>(headerLength), 2);
    put(10, static_cast<std::uint32_t>(recordLength), 2);
    out[29] = static_cast<char>(languageDriver);
    for (const RawField& f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        out += d;
    }
    out += '\x0D';
    for (const std::string& r : records)
        out += " " + r;
    out += '\x1A';
    return out;
}

} // namespace dbftest
