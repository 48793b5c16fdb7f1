#pragma once

#include "platform/os/Files.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::os {

// An INI file read and written the way the Windows profile functions do it:
// section and key names compare without regard to case (Latin and Cyrillic),
// lines beginning with ";" are comments, a value is trimmed and loses one pair
// of enclosing quotes. Every read goes to the file as it is at that moment and
// every write is stored at once, so other programs' edits are seen and nothing
// waits in memory. A write changes only the line of its key (or adds one) and
// keeps the rest of the file byte for byte; the file is replaced whole through
// a temporary name.
class IniFile {
public:
    // How the file's text is stored; the program works in UTF-8.
    enum class Encoding { Cp1251, Utf8 };

    // `access`: who may read the file once it is written (a file holding
    // passwords is its owner's alone).
    explicit IniFile(std::filesystem::path path, Encoding encoding = Encoding::Cp1251,
                     FileAccess access = FileAccess::Keep);

    const std::filesystem::path& path() const { return path_; }

    // The value of the key, or `defaultValue` when the file, the section or the
    // key is missing. A key present with an empty value reads as empty.
    std::string readText(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The value as a decimal integer (optional sign); `defaultValue` when the
    // key is missing or its value is not an integer that fits.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool keyExists(std::string_view section, std::string_view key) const;

    // An existing key gets its value replaced in its line; a missing key is
    // added after the last non-empty line of its section; a missing section is
    // added at the end of the file (which is created when missing). New lines
    // end with CR LF. Throws std::runtime_error when the file cannot be
    // written, std::invalid_argument for a name or value that a line cannot
    // hold (line breaks, "=" or "]" in a name).
    void writeText(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);

private:
    std::string decode(std::string_view bytes) const;
    std::string encode(std::string_view utf8) const;

    std::filesystem::path path_;
    Encoding encoding_;
    FileAccess access_;
};

} // namespace quorin::os
