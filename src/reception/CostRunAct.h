#pragma once

#include "reception/Reception.h"

#include <string>
#include <string_view>
#include <vector>

// The lines that the cost stage writes into the act: the comparison of the
// submitted and the computed cost of each case (92 characters wide) and the
// list of stays priced at zero (86 wide).
namespace quorin::reception {

// An amount in roubles as the act prints it: unrounded, plain decimal.
std::string actAmount(Money roubles);

// "Family N.F." of the comparison: the trimmed family name and the first
// letters of the trimmed first name and patronymic, each followed by ".".
std::string comparisonName(std::string_view family, std::string_view name, std::string_view father);

// The opening of the comparison: the difference found, the explanation and
// the table's header.
std::vector<std::string> comparisonOpening(Half half, Money difference);
// One case: history number, name, submitted, computed and their difference.
std::string comparisonRow(std::string_view nomib, std::string_view name, Money incoming, Money computed);
// A note under a case (a reason of a zero price, a bed-day mismatch).
std::string comparisonNote(std::string_view text);
// The bed-day mismatch of a case.
std::string bedDayNote(std::string_view submittedDays, std::string_view computedDays);
// The total of the differences and the table's end.
std::vector<std::string> comparisonClosing(Money total);

// The opening of the list of stays priced at zero.
std::vector<std::string> zeroCostOpening(Half half);
// One stay: history number, "Family N.F ", the reason.
std::string zeroCostRow(std::string_view nomib, std::string_view family, std::string_view name,
                        std::string_view father, std::string_view reason);
std::string zeroCostClosing();

} // namespace quorin::reception
