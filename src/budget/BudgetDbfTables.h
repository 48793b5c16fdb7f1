#pragma once

#include "budget/BudgetRun.h"

#include <array>
#include <string>
#include <string_view>

namespace quorin::budget {

// The two tables of stacion.dbf that the budget act gets before the load,
// over the cases that ended in the period (its first and last day included):
// duplicates first, then overlapping stays. A table written clears
// budgetActClean; neither stops the run.
void budgetDbfCheckTables(BudgetPackageTablesStage& stage);

// Records entered more than once (names, document and dates, names and
// document compared in upper case) of which one has the run's hospital type;
// names as stored. True when the table was written, otherwise the line for
// nothing found is.
bool findBudgetDbfDoubles(BudgetPackageTablesStage& stage);

// Stays of one person (names and birth date) that overlap the stay next to
// them in the order of person and dates; a person's stays are printed when
// one of them is of the run's hospital type. Names stored in the DOS code
// page are printed converted.
void findBudgetDbfOverlaps(BudgetPackageTablesStage& stage);

// The byte classes that tell a DOS (866) text from a Windows (1251) one.
struct CharClasses {
    int dosLetters = 0;            // 0x80-0xAF and 0xE0-0xEF: the Cyrillic letters of 866
    int winLetters = 0;            // 0xC0-0xFF: the Cyrillic letters of 1251
    int pseudoTotal = 0;           // 0xB0-0xDF: the box drawing of 866
    std::array<int, 256> pseudo{}; // how often each of those bytes occurs
};
CharClasses countCharClasses(std::string_view bytes);

// More DOS letters than Windows ones; or, with at least as many box-drawing
// bytes as Windows letters, one box-drawing byte making more than half of
// them.
bool looksLikeDos(std::string_view bytes);

// The stored bytes as text: from code page 866 when they look like DOS text,
// otherwise `asRead` (the field as its table's code page reads it).
std::string oemToCharIfDos(std::string_view bytes, std::string_view asRead);

// The case's names as the hospital wrote them. The load stores stacion.dbf's
// names as the table's code page reads them, upper-cased, which leaves names
// written in the DOS code page garbled beyond repair (ђ and Ђ, "Р" and "А",
// become one); such names are converted from the file's own bytes, found by
// the names as stored. The row's own names otherwise.
CaseNames caseNames(BudgetStage& stage, const db::Row& row);

} // namespace quorin::budget
