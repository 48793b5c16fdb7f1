#pragma once

#include "common/Choices.h"
#include "common/ExchangeParties.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The names of the exchange packages: the masks that find them in a registry
// folder, and the party codes they carry.
namespace quorin::exchange {

// "<YY><MM>" of the names: the third and fourth characters of the year
// field's text, and the month with two digits.
std::string periodPart(int month, std::string_view yearText);

// The masks of the packages an installation takes in, plain and repeat:
// "<letter><first><second>_<YY><MM>*.ZIP" and the same with "R" in front.
struct PackageMasks {
    std::string plain;
    std::string repeat;
};

// nullopt for a payment kind that exchanges no registries.
std::optional<PackageMasks> packageMasks(common::Role role, common::Mode mode, common::PaymentKind kind, int month,
                                         std::string_view yearText);

// Whether a package name gives its source first: at the fund when it
// accepts, and whenever packages are formed. Hospitals and insurers receive
// packages that name them first.
bool firstCodeIsSource(common::Role role, common::Mode mode);

// The two party codes of a package name: the text between the kind letter
// (the second character of a repeat package) and the first "_"; the first
// code is its first character with the digits after it, the second the rest.
struct PartyCodes {
    std::string first;
    std::string second;
};
PartyCodes cutPartyCodes(std::string_view name, bool repeat);

// The insurers and the fund as package names code them.
struct KnownParty {
    std::string_view code;
    common::PartyKind kind;
    std::int32_t partyNo;
    std::string_view shortName; // as a source, and as a recipient of the fund's forming
    std::string_view fullName;  // as a recipient of received packages
};

inline constexpr std::array<KnownParty, 3> knownParties = {{
    {"S45001", common::PartyKind::Insurer, 1, "Орлинта", "Орлинта-МС"},
    {"S45002", common::PartyKind::Insurer, 2, "ЗМТ", "Заметина медицина"},
    {"T45", common::PartyKind::Fund, 1, "ОКЕЛЬ", "VARAZ (иногородние)"},
}};

const KnownParty* knownParty(std::string_view code);

// The digits of a hospital code "M<digits>" as a number; nullopt for any
// other code.
std::optional<std::int32_t> hospitalCodeNumber(std::string_view code);

} // namespace quorin::exchange
