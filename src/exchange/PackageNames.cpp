/*
 * Builds the masks that find packages and takes package names apart again. Both rely on one
 * layout: kind letter, first code, second code, "_", period. Which of the codes is the source
 * depends on the role and mode, and a code once cut out can be looked up as a known party or read
 * as a hospital number.
 */
#include "exchange/PackageNames.h"

#include "common/TextUtils.h"
#include "exchange/FileKinds.h"

#include <cctype>
#include <charconv>

namespace quorin::exchange {

using common::Mode;
using common::Role;

namespace {

struct MaskCodes {
    std::string_view first;
    std::string_view second;
};

MaskCodes maskCodes(Role role, Mode mode)
{
    if (mode == Mode::Accept) {
        switch (role) {
        case Role::Fund: return {"M??*", "???*"};
        case Role::FirstInsurer: return {"?45001", "M45????"};
        case Role::SecondInsurer: return {"?45002", "M45????"};
        default: return {"?45***", "M45????"};
        }
    }
    if (role == Role::Hospital)
        return {"M??*", "?*"};
    return {"", "?*"};
}

} // namespace

std::string periodPart(int month, std::string_view yearText)
{
    // A year text of two characters or fewer gives no year: "2019" and 3 make "1903", but "19" and
    // 3 make "03".
    const std::string_view yy = yearText.size() > 2 ? yearText.substr(2, 2) : std::string_view();
    const std::string mm = (month < 10 ? "0" : "") + std::to_string(month);
    return std::string(yy) + mm;
}

std::optional<PackageMasks> packageMasks(Role role, Mode mode, common::PaymentKind kind, int month,
                                         std::string_view yearText)
{
    const auto files = payKindFiles(kind);
    if (!files)
        return std::nullopt;
    const MaskCodes codes = maskCodes(role, mode);
    const std::string tail =
        std::string(codes.first) + std::string(codes.second) + "_" + periodPart(month, yearText) + "*.ZIP";
    const std::string plain = files->letter + tail;
    return PackageMasks{plain, "R" + plain};
}

bool firstCodeIsSource(Role role, Mode mode)
{
    return mode == Mode::Form || role == Role::Fund;
}

PartyCodes cutPartyCodes(std::string_view name, bool repeat)
{
    const std::size_t start = repeat ? 2 : 1;
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos || underscore <= start)
        return {};
    const std::string_view codes = name.substr(start, underscore - start);
    // The first character is taken whatever it is, being the code's letter: "HM450001S45001_19031"
    // gives "M450001" and "S45001".
    std::size_t firstEnd = 1;
    while (firstEnd < codes.size() && common::isDigitChar(codes[firstEnd]))
        ++firstEnd;
    return {std::string(codes.substr(0, firstEnd)), std::string(codes.substr(firstEnd))};
}

const KnownParty* knownParty(std::string_view code)
{
    for (const auto& party : knownParties)
        if (party.code == code)
            return &party;
    return nullptr;
}

std::optional<std::int32_t> hospitalCodeNumber(std::string_view code)
{
    if (code.size() < 2 || code[0] != 'M')
        return std::nullopt;
    std::int32_t number = 0;
    const char* end = code.data() + code.size();
    const auto [ptr, ec] = std::from_chars(code.data() + 1, end, number);
    // from_chars accepts a minus sign, so the first character is tested for a digit; text after
    // the digits or a number beyond 32 bits gives nullopt too.
    if (ec != std::errc() || ptr != end || !common::isDigitChar(code[1]))
        return std::nullopt;
    return number;
}

} // namespace quorin::exchange
