#pragma once

#include "common/Choices.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The kinds of the files of an exchange package and their name prefixes.
namespace quorin::exchange {

enum class FileKind {
    CaseOms,    // case file, ОМС
    CaseRehab,  // case file, rehabilitation
    Pers,       // personal-data file of the ОМС and rehabilitation case files
    OncoCase,   // oncology case file
    OncoPers,   // oncology personal-data file
    CaseVmp,    // case file, high-tech care
    PersVmp,    // personal-data file of the high-tech case file
};

// The prefixes of each kind: plain, and repeat (column 1, `repeatIndex`).
inline constexpr std::array<std::array<std::string_view, 2>, 7> fileKindPrefixes = {{
    {"H", "RH"},
    {"B", "RB"},
    {"L", "RL"},
    {"C", "RC"},
    {"LC", "RLC"},
    {"T", "RT"},
    {"LT", "RLT"},
}};

std::string_view filePrefix(FileKind kind, int repeatIndex);

// The files of a payment kind's registries: the case file (whose letter also
// begins the package name) and the personal-data file.
struct PayKindFiles {
    FileKind caseFile;
    FileKind persFile;
    char letter; // "H", "T" or "B"
};

// ОМС, ВМП and rehabilitation; nullopt for the kinds that exchange no registries.
std::optional<PayKindFiles> payKindFiles(common::PaymentKind kind);

// The payment kind whose packages begin with the letter; nullopt for another letter.
std::optional<common::PaymentKind> payKindOfLetter(char letter);

// The reference files that ride in a hospital's package, n being its MCOD.
std::string empListName(std::int32_t n); // EMP_LIST_<n>.XML
std::string depListName(std::int32_t n); // DEP_LIST_<n>.XML
inline constexpr std::string_view holdingName = "HOLDING.XML";

} // namespace quorin::exchange
