#pragma once

#include "platform/core/GeneralNumber.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorin::office {

// How a cell's value reads as text, the way the runs have always read cells:
// a number in its general form (generalNumberText: 1500.5, 18, 1E-6), a date
// as dd.mm.yyyy (with " H:mm:ss" when it has a time of day).
using quorin::generalNumberText;
std::string dateValueText(double days);

// The number a text stands for when it is written into a cell: plain decimal
// notation with "." and an optional exponent, at most 15 significant digits,
// and no leading zero before other digits, so that codes such as a bank's
// "044525225" or a 20-digit account stay texts. nullopt for any other text.
std::optional<double> numberFromCellText(std::string_view text);

} // namespace quorin::office
