#pragma once

// Field and parameter names compared without regard to ASCII case. Internal
// to the database layer.

#include <string>
#include <string_view>

namespace quorin::db::detail {

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// True when name is lower (a name already in lower case) in any case.
inline bool sameName(std::string_view lower, std::string_view name)
{
    if (lower.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower[i] != lowerAscii(name[i]))
            return false;
    return true;
}

// The name in lower case, in storage kept per thread: looking a name up
// allocates nothing once the storage has grown.
inline const std::string& foldedName(std::string_view name)
{
    thread_local std::string folded;
    folded.assign(name);
    for (char& c : folded)
        c = lowerAscii(c);
    return folded;
}

} // namespace quorin::db::detail
