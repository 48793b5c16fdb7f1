#pragma once

// The header of a table as the table and its records share it. Internal to
// the module.

#include "platform/dbf/DbfTypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::dbf::detail {

constexpr std::size_t prefixLength = 32;     // fixed part of the header
constexpr std::size_t descriptorLength = 32; // one field descriptor
constexpr char fieldListEnd = 0x0D;
constexpr char endOfFile = 0x1A;
constexpr char deletedMark = '*';
constexpr char liveMark = ' ';

struct Layout {
    std::filesystem::path file;
    std::vector<FieldDef> fields;
    std::vector<std::size_t> offsets; // of each field within a record, after the deleted flag
    std::size_t headerLength = 0;
    std::size_t recordLength = 0;
    std::uint8_t languageDriver = 0;
    CodePage codePage = CodePage::Cp1251;

    // Field names compared without regard to case.
    std::optional<std::size_t> find(std::string_view name) const;
};

struct ParsedHeader {
    Layout layout;
    std::uint32_t recordCount = 0;
};

// Reads the header from the file's first bytes (all of them up to the header
// length, or the whole file when it is shorter) and checks it against the
// file's size: a truncated file, a record length that disagrees with the
// fields or an unknown field type are errors.
ParsedHeader parseHeader(const std::filesystem::path& file, std::string_view bytes, std::uint64_t fileSize,
                         CodePage codePageIfUnmarked);

// The header of a new, empty table.
// Throws DbfError for a structure dBase cannot hold.
std::string buildHeader(const std::filesystem::path& file, const std::vector<FieldDef>& fields, CodePage codePage);

// Patches the record count and the date of the last update into a header.
void stampHeader(std::string& header, std::uint32_t recordCount);
// The three date bytes (year since 1900, month, day) of today.
std::string todayStamp();
std::string countBytes(std::uint32_t recordCount);

std::string damagedMessage(const std::filesystem::path& file, const std::string& detail);

} // namespace quorin::dbf::detail
