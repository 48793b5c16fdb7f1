#pragma once

#include <string>

namespace quorin {

// A number in its general form, the way the program has always written
// floating-point values into cells and files: at most 15 significant digits,
// "." as the decimal point whatever the system's separator, no trailing zeros,
// and the scientific form (1E-6, 1E15) below 0.00001 or from 15 integer digits
// up. The binary noise of a sum disappears: 0.1 + 0.2 gives "0.3".
std::string generalNumberText(double value);

} // namespace quorin
