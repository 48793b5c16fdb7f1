/*
 * Turns one finding into changes of the run's shared CheckState: the mark raises a case flag, the
 * text reaches the case's message, and registered findings go to addCheckError under curCaseId.
 */
#include "checks/Findings.h"

namespace quorin::checks {

// Flags are only raised here, so None leaves an earlier mark standing.
void Findings::setMark(Mark mark)
{
    switch (mark) {
    case Mark::None: break;
    case Mark::Blocking: state_.caseBlockingError = true; break;
    case Mark::Soft: state_.caseSoftError = true; break;
    case Mark::Form: state_.caseFormError = true; break;
    }
}

void Findings::note(std::string_view message, Mark mark)
{
    setMark(mark);
    state_.caseMessage += message;
}

void Findings::registerError(std::string_view message, CheckErrorCode code, Mark mark)
{
    setMark(mark);
    // Copied first, since the same call also receives caseMessage itself.
    const std::string caseText = state_.caseMessage;
    addCheckError(state_, request_, caseText, std::string(message), code, state_.curCaseId, state_.caseMessage, false);
}

void Findings::noteAndRegister(std::string_view message, CheckErrorCode code, Mark mark)
{
    note(message, mark);
    const std::string caseText = state_.caseMessage;
    addCheckError(state_, request_, caseText, "", code, state_.curCaseId, state_.caseMessage, false);
}

} // namespace quorin::checks
