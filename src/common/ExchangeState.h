#pragma once

#include "common/Choices.h"
#include "common/ExchangeParties.h"
#include "common/LoadedCases.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorin::xml {
class Document;
}

namespace quorin::common {

// The registries a run exchanges and loads: the exchange set-up's findings,
// the work folder, and the registry numbers the loads obtain.
struct ExchangeState {
    // The run exchanges XML registries: the route a stage takes. The exchange
    // set-up sets it when it found XML registries (or the fund forms from the
    // database); the reception run clears it after the local load unless the
    // registry is an XML package, sets it again for the cost run of a
    // registry of DBF origin it accepts, and for the out-of-territory half.
    bool xmlExchange = false;
    bool exchangeConfirmed = false; // the file-choice dialog was confirmed
    // Where the registry being treated came from, which the route does not
    // tell: None for a DBF package and Xml for an XML exchange as the main
    // button starts the run, then Dbf or Xml as the XML import reads the
    // package's DATA_FORMAT, the checks a case's XMLREP, the output the
    // registries it forms.
    SourceFormat sourceFormat = SourceFormat::None;
    bool isRepeatRegistry = false;
    int repeatIndex = 0;
    bool zipKindFound = true;       // ZIP files held a registry of the chosen kind
    bool batchRun = false;          // the fund's batch forming is running
    std::string workDir;            // registry folder with a trailing separator
    std::string payKindFolder;      // the payment kind's folder word
    std::string stacTypeFolder;     // the hospital type's distribution folder
    bool withRoundClock = false;     // round-the-clock care was ticked in the file-choice dialog
    bool withDayCare = false;        // a day-care type was ticked

    // The sources of the packages (at most one once the set-up succeeded),
    // and the registries of the local and the out-of-territory half.
    std::vector<rSender> senders;
    std::vector<rRepn> repnsLocal;
    std::vector<rRepn> repnsInog;
    bool halfHasData = false;   // the population half being treated has cases
    std::int32_t repnLocal = 0; // registry number of the local half
    std::int32_t repnInog = 0;  // registry number of the out-of-territory half
    std::int32_t curRepn = 0;   // registry number last created or loaded
    // The registry the run's DBF load made of the package (0: none), which
    // tells the reconciliation where the local half came from.
    std::int32_t dbfPackageRepn = 0;
    std::int32_t curIdIll = 0;  // the last case id obtained
    // curRepn as the cost stage of the local half found it; the
    // out-of-territory stage brings that registry's sums up to date too.
    std::int32_t costRunRepnLocal = 0;

    std::int32_t curMtlId = 0;  // the last ward-stay id obtained

    // The cases the XML import loaded over both halves of a run (the
    // exchange set-up empties it), with the hospital's sums; and the cases of
    // the last half loaded that had no insurer (the first entry stays empty).
    std::vector<oPacient> patients;
    std::vector<rOsh> loadErrors;
    bool unknownInsurerFound = false; // the last half loaded had a case without an insurer
    // The cases of the last half loaded that the XML import left out.
    std::vector<rCaseLeftOut> casesLeftOut;

    // The case files the exchange set-up read whole, by path, which the XML
    // import takes rather than reading them a second time. What it does not
    // take goes when the run's last half is loaded, a load fails or the file
    // choice is cancelled.
    std::map<std::string, std::shared_ptr<const xml::Document>> readCaseFiles;
};

} // namespace quorin::common
