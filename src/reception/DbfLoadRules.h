#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the DBF load turns a package's values into the columns of the
// expertise database.
namespace quorin::reception {

// Upper-cased; a code of exactly four characters ending in "." loses the dot
// ("K35." gives "K35").
std::string dbfDiagnosisCode(std::string_view code);

// "0" for an empty policy and for the trimmed codes 14, 1775, 2566 and 2216;
// any other value as read.
std::string dbfPolicy(std::string_view polis);

// The stay's kind of care: a value other than 0 and 1 as it is; otherwise
// by the hospital type, 31 or 32 by the payment kind for round-the-clock and
// hospital day care, 13 for the polyclinic and home types.
int dbfKindOfCare(std::optional<std::int64_t> vidPom, std::int64_t oplat, common::StacType stacType);

// The text padded on the left with blanks to `width` characters.
std::string padLeft(std::string_view text, std::size_t width);

// Whether a case's identity document breaks the document-format rule:
// passports (1 and 3, unless F_DOCS is 9) need a series "dd dd" and a number
// of six or seven characters starting with six digits; kind 5 needs a number.
bool isDocumentFormatSuspect(std::optional<std::int64_t> dokument, std::optional<std::int64_t> fDocs,
                             std::string_view dSeria, std::string_view dNomber);

// The day until which a child born on `birth` is a newborn: the birth day in
// the next month, or that month's last day when it has no such day.
DateTime newbornLimit(DateTime birth);

// The newborn code: the sex digit, the birth date as ddmmyy, then the pair
// number.
std::int64_t newbornCode(std::int64_t pol, DateTime birth, int pairNumber);

} // namespace quorin::reception
