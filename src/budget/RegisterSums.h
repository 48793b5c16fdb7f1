#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::budget {

struct BudgetState;

// A row of the hospital's register workbook from row 7 on, its cells as
// text: the history number (B), the patient (C) and the case's sum (N).
struct RegisterRow {
    std::string b;
    std::string c;
    std::string n;
};

// The rows of the register's active sheet from row 7 to its last used row,
// read in one go at the first call of a run ("Принять": the checks have
// opened the workbook).
const std::vector<RegisterRow>& registerRows(BudgetState& state);

// The sum the register gives a case of KOL ward stays, before the register's
// total row ("ИТОГО" in C): a case of one stay its own row (as
// registerSumOfCase), a case of several the first subtotal row ("ИТОГО" in
// B, C holding the surname) below the case's first row (B the history number,
// C holding the surname) and before another case's rows; empty when none
// matches or KOL is below 1.
std::string registerSumByStays(const std::vector<RegisterRow>& rows, std::string_view nomib,
                               std::string_view family, long long kol);

// The sum of the first row before the register's total row whose B is the
// history number and whose C holds the surname, passing over such rows with
// an empty N; empty when there is none.
std::string registerSumOfCase(const std::vector<RegisterRow>& rows, std::string_view nomib,
                              std::string_view family);

// The act's line after a table whose cases the register partly lacks.
std::string notInRegisterLine(std::size_t cases);

// A sum text of the register as a number (a decimal with a point); anything
// else is the standard conversion error (std::invalid_argument).
double registerSumValue(std::string_view text);

} // namespace quorin::budget
