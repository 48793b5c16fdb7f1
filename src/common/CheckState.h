#pragma once

#include "common/CheckError.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quorin::common {

// What the checks carry through a run: the package's faults, the register of
// check errors, and the case being checked.
struct CheckState {
    bool packageFault = false;      // a package check found a fault that stops the run
    bool licenceDuplicates = false; // two or more licence rows for one profile and age group
    bool repeatRejected = false;    // a repeat registry broke the repeat rules

    std::vector<rMEK> checkErrors;
    // Cases whose sanction amount has been written: a case's amount goes on the
    // first sanction written for it and never again. Emptied with checkErrors.
    std::set<std::int32_t> casesWithSanctionSum;

    std::string caseMessage;        // messages of the case being checked
    bool caseBlockingError = false; // the case blocks the registry's acceptance
    bool caseSoftError = false;     // the case has an error that does not block it
    bool caseFormError = false;     // the case has an error made when the hospital formed its database
    std::int32_t curCaseId = 0;     // ID_ILL of the case being checked
    std::uint8_t curPrNov = 0;      // PR_NOV of its registry

    // Cases of the DBF load (ID_ILL as decimal text) whose identity document
    // breaks the document-format rule.
    std::vector<std::string> docFormatSuspects;
};

} // namespace quorin::common
