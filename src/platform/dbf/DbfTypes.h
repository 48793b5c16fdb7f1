#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorin::dbf {

// Every failure of the table module: a missing or damaged file, a missing
// field, a value that does not fit. The message names the file.
class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Code page of a table's text fields.
enum class CodePage { Cp866, Cp1251 };

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M', // read only: the block number in the memo file, as text
};

struct FieldDef {
    std::string name; // as stored, at most 10 characters
    FieldType type = FieldType::Character;
    int length = 0;
    int decimals = 0;

    bool operator==(const FieldDef&) const = default;
};

// The language driver byte of the header (offset 29) that marks a code page.
std::uint8_t languageDriverId(CodePage codePage);
// The code page a language driver byte stands for; nullopt for 0 and for the
// drivers of other languages.
std::optional<CodePage> codePageOfLanguageDriver(std::uint8_t id);

} // namespace quorin::dbf
