/*
 * Turns a check's finding into an entry queued in the shared check state, with the run's role and
 * mode as the gate, and derives a sanction's permission and insurer number.
 */
#include "checks/CheckErrors.h"

#include "common/TextUtils.h"

namespace quorin::checks {

using common::Mode;
using common::Role;

void addCheckError(common::CheckState& state, const common::RunRequest& request, const std::string& text1,
                   const std::string& text2, std::int16_t code, std::int32_t caseId, std::string& caseText,
                   bool keepCost)
{
    const bool registers = (request.role == Role::Fund && request.mode == Mode::Accept) || request.mode == Mode::Form;
    if (!registers) {
        // Errors raised by earlier checks of the case are dropped too, while caseText keeps its
        // value.
        state.caseBlockingError = false;
        state.caseSoftError = false;
        return;
    }
    caseText = text1 + text2;
    common::rMEK entry;
    entry.idIll = caseId;
    entry.errorCode = code;
    // With "A;" and "B" the case text becomes "A;B" but the entry holds just "B", so earlier
    // findings are not repeated.
    entry.errorText = text2.empty() ? text1 : text2;
    entry.processed = false;
    entry.keepCost = keepCost;
    entry.prNov = state.curPrNov;
    state.checkErrors.push_back(std::move(entry));
}

bool writesSanctions(const common::RunRequest& request)
{
    // Narrower than the gate in addCheckError: a fund that forms registers findings but gets false
    // here. The comparison relies on the order of Role.
    return (request.role == Role::Fund && request.mode == Mode::Accept) ||
           (request.role < Role::Fund && request.mode == Mode::Form);
}

int sanctionSmo(const std::string& smo)
{
    const std::int64_t value = common::strToInt64(smo.empty() ? "0" : smo);
    // So "45002" gives 45002, while "46003" and an empty text give 45.
    return value == 45001 || value == 45002 ? static_cast<int>(value) : 45;
}

} // namespace quorin::checks
