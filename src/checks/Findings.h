#pragma once

#include "checks/CheckErrors.h"
#include "common/CheckState.h"
#include "common/RunRequest.h"

#include <string_view>

namespace quorin::checks {

// The weight a finding gives the case being checked; set before the message
// is added.
enum class Mark {
    None,
    Blocking, // caseBlockingError: the case is refused
    Soft,     // caseSoftError: listed among the errors that do not affect acceptance
    Form,     // caseFormError: an error made when the hospital formed its database
};

// What a check does with a finding of the case being checked (curCaseId):
// note it in the case's message, register it as a check error, or both. Made
// by a check stage for its run.
class Findings {
public:
    Findings(common::CheckState& state, const common::RunRequest& request) : state_(state), request_(request) {}

    // The message is appended to caseMessage; nothing is registered.
    void note(std::string_view message, Mark mark = Mark::None);

    // The message goes through addCheckError as its second text: appended to
    // caseMessage and registered with its own text.
    void registerError(std::string_view message, CheckErrorCode code, Mark mark = Mark::None);

    // The message is appended to caseMessage, then registered with an empty
    // second text: the entry carries the whole case message as it stands.
    void noteAndRegister(std::string_view message, CheckErrorCode code, Mark mark = Mark::None);

    const common::RunRequest& request() const { return request_; }

private:
    void setMark(Mark mark);

    common::CheckState& state_;
    const common::RunRequest& request_;
};

} // namespace quorin::checks
