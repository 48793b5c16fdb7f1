#pragma once

// Field and parameter names are compared without regard to ASCII case
// (platform/text/Case.h). Internal to the database layer.

#include "platform/text/Case.h"

#include <string>
#include <string_view>

namespace quorin::db::detail {

// The name in lower case, in storage kept per thread: looking a name up
// allocates nothing once the storage has grown.
inline const std::string& foldedName(std::string_view name)
{
    thread_local std::string folded;
    text::toLowerAscii(name, folded);
    return folded;
}

} // namespace quorin::db::detail
