#pragma once

#include <array>
#include <string>
#include <string_view>

// Pattern checks of the identifiers a registry carries: the identity
// document's series and number, the high-tech care ticket number, the form of
// a KSG code. The patterns run over characters, not UTF-8 bytes, so a class
// such as [А-Я] means the Cyrillic capitals (without Ё), as it did in the
// registries' own code page.
namespace quorin::checks {

// The series and number patterns of one identity document type.
struct DocPatterns {
    std::string_view series;
    std::string_view number;
};

// The checks' patterns for document types 1 to 29 (entry type - 1). A text
// passes when its pattern is found in it; every pattern is anchored.
extern const std::array<DocPatterns, 29> docCheckPatterns;

// The validator's patterns for document types 1 to 27 (entry type - 1); the
// whole text must be accepted. Types 19 and 20 are never validated.
extern const std::array<DocPatterns, 27> docValidatorPatterns;

// Series and number against the checks' patterns of the type; false for a
// type outside 1 to 29 and for a pattern that fails.
bool checkDocFormat(int docType, std::string_view series, std::string_view number);

// Series and number against the validator's patterns, the whole text each; a
// number of one character repeated (000000) fails. False for the types 0, 19,
// 20 and above 27, and for any pattern error.
bool checkDocumentSeriesNumber(int docType, std::string_view series, std::string_view number);

// Whether the pattern accepts the whole text. A broken pattern throws
// std::regex_error.
bool matchesWholePattern(std::string_view text, std::string_view pattern);

// Whether a non-empty text is one character repeated, letters compared without
// regard to case.
bool isOneCharacterRepeated(std::string_view text);

// A high-tech care ticket number: 2, 4, 5 and 3 digits, each separator one
// character or none.
bool checkVmpTicket(std::string_view number);

// "0" for a KSG code such as st02.003, "1" for one with a subgroup digit such
// as st12.013.4, empty for anything else.
std::string ksgCodeKind(std::string_view code);

} // namespace quorin::checks
