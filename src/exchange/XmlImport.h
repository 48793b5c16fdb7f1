#pragma once

#include "common/ActState.h"
#include "common/ExchangeState.h"
#include "common/RunRequest.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorin::common {
class RunRecord;
}
namespace quorin::db {
class Connection;
class Statement;
class Transaction;
}
namespace quorin::ui {
class Ui;
}
namespace quorin::xml {
class Node;
}

// The import of a received XML registry package into the expertise database,
// one population half per call.
namespace quorin::exchange {

struct OncologyStatements;
struct XmlImport;

// The local half (patients insured in the home region) and the
// out-of-territory half of a registry.
enum class PopulationHalf { Local = 0, Inog = 1 };

// One ward stay (SL) of a loaded case, for the step that stores its councils,
// referrals and oncology data before the stay itself is stored.
struct StayOncologyArgs {
    db::Transaction& expertise;
    db::Statement& consiliumInsert; // the council insert, prepared once per import
    OncologyStatements& oncology;   // likewise the oncology procedures
    const xml::Node& sl;
    std::int32_t idIll = 0;
    int nomMtl = 0; // the number the stay will get
    std::int32_t repn = 0;
};

// The reference files (doctors, departments, drugs) of one recipient's
// package, after its registry files were read.
struct ReferenceFilesArgs {
    db::Transaction& expertise;
    ui::Ui& ui;
    const common::ExchangeState& exchange;
    std::size_t recipient = 0;            // of the first sender
    std::filesystem::path packageFolder;  // <workDir>temp/<zipName>/
    std::filesystem::path workFolder;     // <workDir>temp/, where the copies are kept
};

// The steps of the import that are written apart; one that does nothing
// waits for its module. A test may replace one.
struct XmlImportSteps {
    std::function<void(const StayOncologyArgs&)> loadStayOncology;
    std::function<void(const ReferenceFilesArgs&)> loadReferenceFiles;
    // A repeat set without registries of the half; false when nothing was
    // made (not the fund's installation, or an error it has shown).
    std::function<bool(XmlImport&, PopulationHalf)> createRepeatReports;

    static XmlImportSteps standard();
};

// What one import works on; never the window.
struct XmlImport {
    XmlImport(const common::RunRequest& q, common::ExchangeState& e, common::ActState& a, db::Transaction& t,
              ui::Ui& u, std::function<void(const std::vector<std::string>&)> w)
        : request(q), exchange(e), act(a), expertise(t), ui(u), writeAct(std::move(w))
    {
    }

    const common::RunRequest& request;
    common::ExchangeState& exchange;
    common::ActState& act;          // fileVersions is set; actFilePath goes into REPORTS
    db::Transaction& expertise;     // the run's transaction, committed case by case
    ui::Ui& ui;
    // Appends lines to the act file.
    std::function<void(const std::vector<std::string>&)> writeAct;
    // The acts database, where the file's sanctions go when actsDbOn is set.
    db::Connection* acts = nullptr;
    bool actsDbOn = false;
    std::string computerName;       // WHO_PRIN of the registries
    // The record of the run, where every registry number taken is noted.
    const common::RunRecord* runRecord = nullptr;
    // The surname of the patient whose record is being loaded, empty between
    // records, for the caller's error message.
    std::string* loadingPatient = nullptr;
    XmlImportSteps steps = XmlImportSteps::standard();
};

// Loads one half of the unpacked package that the exchange set-up found:
// numbers the half's registries (GETREPN, each number noted in the run's
// record when there is one; `repn` receives the last number and keeps its
// value when the half has none), reads the personal-data and case
// files of each recipient of the half (main pair, then oncology pair), stores
// every case record with its representative, ward stays and services,
// committing case by case, passes the file's sanctions to the acts database,
// loads the reference files, and adds the XML_FILES and REPORTS rows of the
// half's registries, which the caller commits. Fills `patients`, `loadErrors`,
// `unknownInsurerFound`, `halfHasData`, `sourceFormat` and the act's
// `fileVersions`, and `casesLeftOut` with the records of a registry of the
// half that the period leaves out (the caller lists them in the act). A
// record that cannot be loaded is reported in the act and skipped.
//
// A call that ends early (an error, a format stop, an error while a case's
// values are gathered) leaves nothing of the half behind: its rows are
// removed and that removal committed, its sanctions in the acts database are
// rolled back, and the error goes to the caller; where the import has shown a
// box of its own, the error is common::RunAborted. A half loaded before stays
// whole.
void loadXmlRegistry(XmlImport& import, PopulationHalf half, std::int32_t& repn);

// The personal-data file (without ".xml") of the recipient at `recipient` of
// the first sender, from its first file set: fileKind 1 the main pair's, 2 the
// oncology pair's (setting isOncoFile), except in a high-tech care package
// ("T..."), which has no oncology pair: then empty, isOncoFile unchanged. Any
// other fileKind, or no such recipient, gives an empty name.
std::string senderFileName(const common::ExchangeState& exchange, std::size_t recipient, int fileKind,
                           bool& isOncoFile);

} // namespace quorin::exchange
