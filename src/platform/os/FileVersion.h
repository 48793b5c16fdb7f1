#pragma once

#include <cstdint>

namespace quorin::os {

// The four numbers of the executable's file version (major.minor.build.revision),
// fixed when the program is built.
struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

FileVersion executableFileVersion();

} // namespace quorin::os
