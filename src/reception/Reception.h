#pragma once

#include "common/DataModule.h"
#include "common/RunRequest.h"
#include "common/RunState.h"
#include "platform/dbf/LocalSql.h"
#include "platform/office/Office.h"
#include "platform/ui/Ui.h"
#include "reception/ActFile.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace quorin::common {
class RunRecord;
}
namespace quorin::db {
class Transaction;
}
namespace quorin::os {
class IniFile;
}

namespace quorin::reception {

struct ReceptionContext;

// What a stage tells the run: go on, or the run has ended (a fatal stop or an
// import failure that the stage has already reported).
enum class StageResult { Continue, Stop };

// The two population halves of a registry.
enum class Half { Local = 0, Inog = 1 };

// The stages of a reception, in the order the run calls them. Each is a plain
// function of its own module; a test may replace one.
struct ReceptionStages {
    std::function<void(ReceptionContext&)> licences;                 // licence query and expiring licences
    std::function<StageResult(ReceptionContext&)> packageChecks;     // expected files, structure, duplicates
    std::function<int(ReceptionContext&, Half)> loadXmlRegistry;      // returns the registry number
    std::function<StageResult(ReceptionContext&)> loadDbfLocalHalf;   // selection, workbooks, registry row, load
    std::function<StageResult(ReceptionContext&)> prepareDbfRegistry; // numbering and conversion for XML
    std::function<void(ReceptionContext&, Half)> checks;              // technological-control checks
    std::function<void(ReceptionContext&, Half, bool)> costRun;       // cost run and reconciliation; bool: has data
    std::function<void(ReceptionContext&)> finalSummary;              // totals, verdict and tables; closes progress and act
    std::function<void(ReceptionContext&)> distribution;              // forming: XML packages for the insurers

    // The stages as the program has them.
    static ReceptionStages standard();
};

// Everything a reception run works on: the request, the run state, the data
// module's connections and the ui port; never the window.
struct ReceptionContext {
    common::RunRequest& request;
    common::RunState& run;
    common::TDM& dm;
    ui::Ui& ui;
    // The settings file, where the main button saves the choices.
    os::IniFile* iniFile = nullptr;
    ReceptionStages stages = ReceptionStages::standard();
    ActFile act; // the act file being written
    // The run's own transaction on the expertise database while receiveReport
    // runs (null without a database).
    db::Transaction* ibtr = nullptr;
    // The run's record of the registries it makes (null without a database).
    const common::RunRecord* runRecord = nullptr;
    // The name of the patient the XML import is loading, for its error message.
    std::string loadingPatient;
    // Starts the spreadsheet office for the accept mode (sets `office`);
    // throws when it cannot. Closes the workbooks the run left open.
    std::function<void(ReceptionContext&)> startOffice;
    std::function<void(ReceptionContext&)> closeWorkbooks;
    // Re-reads the main window's hospital list of the run's month and stands
    // it on the run's hospital again (the window's job; none without one).
    std::function<void()> reopenHospitalList;

    // The run's office and the workbooks it has open; the office the run
    // started itself (ownOffice) is quit on every way out of the run.
    office::Office* office = nullptr;
    std::unique_ptr<office::Office> ownOffice;
    std::list<office::Workbook> workbooks;
    // The DBF package of the registry folder as local SQL, loaded by the
    // first stage that reads it (dbfPackage(), DbfPackage.h).
    std::unique_ptr<dbf::LocalSql> dbfPackageSql;
    // The joint act, for the act viewer's button when the run offers it.
    std::function<void()> joinAct;
    // The clock of the act's name and header.
    std::function<DateTime()> now = [] { return DateTime::now(); };

    ReceptionContext(common::RunRequest& q, common::RunState& r, common::TDM& d, ui::Ui& u)
        : request(q), run(r), dm(d), ui(u)
    {
    }

    // The run's transaction; a stage that writes the expertise database
    // without one is a programming error (std::logic_error).
    db::Transaction& expertise() const;
};

// Receives (mode "Принять") or forms (mode "Сформировать") the report of the
// chosen hospital, period, payment kind and hospital type. The run works in a
// transaction of its own on the expertise database and commits where its
// stages say; when it ends in any other way than its normal end (a fatal
// stop, an import failure, an exception, a termination signal) what it has
// not committed is rolled back and the registries it has committed are
// removed before it returns, and its act and its box (or the exception's
// text) say which; the act keeps the reason the box gives before that line.
// Its start removes what runs that died left (RunRegistries).
void receiveReport(ReceptionContext& ctx);

// The version banner of an act being closed (insertVersionBanner).
struct ActBanner {
    bool insert = true;
    // In the mode "Принять" the banner also names the versions the received
    // file was calculated with; a run that does not read them says false.
    bool fileVersions = true;
    // The message shown when the banner cannot be written; {path} and
    // {error} are replaced. Empty: the failure goes to the log window.
    std::string failureMessage = "Ошибка записи версий в файл процессинга: {path}. {error}";
};

// The act as it stands is closed and stamped with the version banner (where
// `banner` says so), a beep, the act viewer modally: the end of a fatal stop
// and of a budget run.
void closeStampAndShowAct(ReceptionContext& ctx, const ActBanner& banner);

// A package fault ends the run here: the main window is restored, the reason
// and closing lines go into the act, and the act is closed, stamped and
// shown (closeStampAndShowAct). The caller then returns at once.
struct FatalStop {
    std::vector<std::string> lines;   // reason lines
    std::vector<std::string> closing = fatalStopClosingLines();
    ActBanner banner{};
};
void fatalStop(ReceptionContext& ctx, const FatalStop& stop);

// The act header of the run's request, started at `start`.
ActHeader actHeader(const ReceptionContext& ctx, DateTime start);

// The caption of the progress window: reception or forming.
ui::ProgressCaption progressCaption(const common::RunRequest& request);

} // namespace quorin::reception
