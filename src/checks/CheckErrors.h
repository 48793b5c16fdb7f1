#pragma once

#include "checks/CheckErrorCode.h"
#include "shell/common/RunState.h"

#include <cstdint>
#include <string>

namespace quorin::checks {

// Who is running: the installation's role and the main window's mode
// (0 "Принять", 1 "Сформировать") and payment kind.
struct RunContext {
    int whoDetail = 1;
    int mode = 0;
    int payKind = 1;
};

// Registers a finding of the checks. At the fund accepting, or in any forming
// run, the case's text becomes text1 + text2 and the finding joins
// state.checkErrors; otherwise the case's error flags are cleared and nothing
// is registered, so the finding neither reaches the act nor counts.
void addCheckError(shell::RunState& state, const RunContext& ctx, const std::string& text1, const std::string& text2,
                   std::int16_t code, std::int32_t caseId, std::string& caseText, bool keepCost);
inline void addCheckError(shell::RunState& state, const RunContext& ctx, const std::string& text1,
                          const std::string& text2, CheckErrorCode code, std::int32_t caseId, std::string& caseText,
                          bool keepCost)
{
    addCheckError(state, ctx, text1, text2, static_cast<std::int16_t>(code), caseId, caseText, keepCost);
}

// Sanctions are written at the fund accepting and at a hospital forming.
bool writesSanctions(const RunContext& ctx);

// USL_OK of a sanction from the hospital type and the payment kind.
int uslOkFor(int stacType, int payKind);

// The insurer of a sanction: 45001 and 45002 stay, an empty text counts as 0,
// anything else becomes 45; a text that is not a number fails
// (std::invalid_argument).
int sanctionSmo(const std::string& smo);

} // namespace quorin::checks
