#pragma once

#include <cstdint>
#include <string>

namespace quorin::common {

// One registered finding of the checks that can become a MEK sanction.
struct rMEK {
    std::int32_t idIll = 0;     // ID_ILL of the case
    std::int16_t errorCode = 0; // CheckErrorCode, sent as S_OSN
    std::string errorText;      // sent as S_COM and stored in MEK_CASES
    bool processed = false;     // written by saveMekSanctions
    bool keepCost = false;      // when false, writing resets the stays' cost to the invoiced one
    std::uint8_t prNov = 0;     // PR_NOV of the case's registry: 1 new, 2 repeat
};

} // namespace quorin::common
