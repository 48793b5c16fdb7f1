#pragma once

#include "checks/CheckErrorCode.h"
#include "common/CheckState.h"
#include "common/RunRequest.h"

#include <cstdint>
#include <string>

namespace quorin::checks {

// Registers a finding of the checks. At the fund accepting, or in any forming
// run, the case's text becomes text1 + text2 and the finding joins
// state.checkErrors; otherwise the case's error flags are cleared and nothing
// is registered, so the finding neither reaches the act nor counts.
void addCheckError(common::CheckState& state, const common::RunRequest& request, const std::string& text1,
                   const std::string& text2, std::int16_t code, std::int32_t caseId, std::string& caseText,
                   bool keepCost);
inline void addCheckError(common::CheckState& state, const common::RunRequest& request, const std::string& text1,
                          const std::string& text2, CheckErrorCode code, std::int32_t caseId, std::string& caseText,
                          bool keepCost)
{
    addCheckError(state, request, text1, text2, static_cast<std::int16_t>(code), caseId, caseText, keepCost);
}

// Sanctions are written at the fund accepting and at a hospital forming.
bool writesSanctions(const common::RunRequest& request);

// The insurer of a sanction: 45001 and 45002 stay, an empty text counts as 0,
// anything else becomes 45; a text that is not a number fails
// (std::invalid_argument).
int sanctionSmo(const std::string& smo);

} // namespace quorin::checks
