#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbftest {

// A field descriptor written by hand, so that tests can build tables the
// module itself would refuse to write (memo fields, broken headers).
struct RawField {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

// The bytes of a dBase III file: header, descriptors, the records as given
// (each without its deleted flag, which is written blank) and the end mark.
std::string rawDbf(const std::vector<RawField>& fields, const std::vector<std::string>& records,
                   std::uint8_t languageDriver = 0xC9);

} // namespace dbftest
