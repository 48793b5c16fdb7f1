#pragma once

#include <string>
#include <string_view>
#include <vector>

// The error tables of the acts, 115 characters wide: the history number (15),
// the surname (20) and the sum (10) right-aligned, then the message in slices
// of 65 characters, the first on the case's row and each further one on a row
// whose other cells are blank. Widths count characters; a longer history
// number, surname or sum is written whole.
namespace quorin::common {

// A rule, the head and a rule.
std::vector<std::string> errorTableHead();

// The case's row and the continuation rows of its message.
std::vector<std::string> errorTableRows(std::string_view nomib, std::string_view family, std::string_view sum,
                                        std::string_view message);

// Continuation rows only: each slice of the message on a row of its own.
std::vector<std::string> errorTableContinuation(std::string_view message);

// A later ward stay of a case already listed: "Следующий МТЛ:" on a
// continuation row, then the continuation rows of its message.
std::vector<std::string> errorTableLaterStay(std::string_view message);

// The rule under the last row, the total row "ИТОГО СУММА " with the sum in
// its general form, and the short rule under it.
std::vector<std::string> errorTableTotal(double sum);

} // namespace quorin::common
