/*
 * Builds the program's FileVersion from four macros, checked beforehand to be defined and in
 * range, so a missing or oversized number stops the build and never reaches a caller.
 */
#include "platform/os/FileVersion.h"

// The build passes the top-level project's version numbers.
#if !defined(QUORIN_FILE_VERSION_MAJOR) || !defined(QUORIN_FILE_VERSION_MINOR) || \
    !defined(QUORIN_FILE_VERSION_PATCH) || !defined(QUORIN_FILE_VERSION_TWEAK)
#error "the build must define QUORIN_FILE_VERSION_MAJOR, _MINOR, _PATCH and _TWEAK"
#endif

namespace quorin::os {
namespace {

// A file version holds four 16-bit numbers.
static_assert(QUORIN_FILE_VERSION_MAJOR >= 0 && QUORIN_FILE_VERSION_MAJOR <= 65535, "major version out of range");
static_assert(QUORIN_FILE_VERSION_MINOR >= 0 && QUORIN_FILE_VERSION_MINOR <= 65535, "minor version out of range");
static_assert(QUORIN_FILE_VERSION_PATCH >= 0 && QUORIN_FILE_VERSION_PATCH <= 65535, "build number out of range");
static_assert(QUORIN_FILE_VERSION_TWEAK >= 0 && QUORIN_FILE_VERSION_TWEAK <= 65535, "revision out of range");

} // namespace

FileVersion executableFileVersion()
{
    // The fields are filled in the order FileVersion declares them, so PATCH becomes `build` and
    // TWEAK `revision`; reordering the struct would silently swap the numbers.
    return {QUORIN_FILE_VERSION_MAJOR, QUORIN_FILE_VERSION_MINOR, QUORIN_FILE_VERSION_PATCH,
            QUORIN_FILE_VERSION_TWEAK};
}

} // namespace quorin::os
