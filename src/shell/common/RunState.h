#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Money.h"
#include "shell/common/CheckError.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quorin::shell {

// Sums and counts that the stages of a reception add up for its act. The
// stages that fill them declare their members here.
struct ActTotals {
    Money computedTotal; // costs of the ward stays the cost run wrote one by one

    void reset() { *this = ActTotals{}; }
};

// The state a reception or forming run carries from stage to stage, and from
// one run to the next where the actions that start runs say so. One object,
// owned by the main window, passed down to the runs and their stages; the
// members keep the names the rest of the program knows them by.
struct RunState {
    // The act file of the run.
    std::string actFileName;  // path of the act being written
    std::string actFilePath;  // the file the act viewer shows and FILE_OSH stores
    std::string actShortName; // bare name used when the act leaves the work folder

    // Versions printed by the version banner: "program/database".
    std::string fileVersions; // of the received registry
    std::string calcVersions; // of this calculation

    ActTotals actTotals;

    bool packageFault = false;      // a package check found a fault that stops the run
    bool licenceDuplicates = false; // two or more licence rows for one profile and age group
    bool halfHasData = false;       // the population half being treated has cases

    std::int32_t repnLocal = 0; // registry number of the local half
    std::int32_t repnInog = 0;  // registry number of the out-of-territory half
    std::int32_t curRepn = 0;   // registry number last created or loaded
    std::int32_t curIdIll = 0;  // the last case id obtained

    // Exchange.
    bool xmlExchange = false;       // the run exchanges XML registries
    bool exchangeConfirmed = false; // the file-choice dialog was confirmed
    int sourceFormat = 0;           // 2 an XML package, 1 a registry of DBF origin, 0 none
    bool isRepeatRegistry = false;
    int repeatIndex = 0;
    bool zipKindFound = true;       // ZIP files held a registry of the chosen kind
    bool batchRun = false;          // the fund's batch forming is running
    std::string workDir;            // registry folder with a trailing separator
    std::string payKindFolder;      // "ОМС", "ВМП" or "Реабилитация"
    std::string stacTypeFolder;     // "Стационар", "СтДнПол", "СтДом", "СтДнСт"
    int repnsLocalCount = 0;
    int repnsInogCount = 0;
    bool withRoundClock = false;
    bool withDayCare = false;

    // The checks.
    bool repeatRejected = false; // a repeat registry broke the repeat rules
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

    // The operation-cost analysis file of round-the-clock care.
    bool analizOperatOn = false;
    std::string analizOperatPath;
};

} // namespace quorin::shell
