#pragma once

#include "budget/RegisterFiles.h"
#include "budget/RegisterSums.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"
#include "platform/db/Row.h"
#include "reception/Reception.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorin::budget {

using reception::StageResult;

// The budget run's totals for its act: the sums of its three error sections,
// its computed costs and intensive care, and the bed days it compares.
struct BudgetTotals {
    // The error sections add up the hospital's register texts as they stand
    // and print their totals in the general form of up to 15 digits, as the
    // reception's sections do: four decimals would change a total whose
    // register gives more.
    double blockingErrSum = 0;
    double admissibleErrSum = 0;
    double entryErrSum = 0;
    Money budgetComputedTotal; // the costs the cost run wrote
    Money budgetComputedSum;   // budgetComputedTotal rounded to kopecks
    Money budgetInvoiceSum;    // the hospital's invoice sum of the registry
    Money budgetIntensiveCost; // of intensive care
    int budgetIntensiveDays = 0;
    int budgetInvoiceBedDays = 0;
    int budgetComputedBedDays = 0;
};

// A patient's names as the hospital wrote them.
struct CaseNames {
    std::string family;
    std::string name;
    std::string father;
};

// What the budget run carries from stage to stage; each run starts it anew.
struct BudgetState {
    bool budgetActClean = true;          // no finding has kept the plan tables out of the act
    bool loadWithoutBudgetCases = false; // the user chose to load a package without budget stays
    bool licenceProfilesRepeated = false; // the hospital's licence rows repeat a profile
    bool packageFatal = false;           // a package file is missing or a workbook unusable
    std::string registerVersionText;     // "Принять": the version line of the register workbook

    // The invoice figures of the mode "Принять": bed days (C17) and sum (I17)
    // of the hospital's invoice workbook.
    int invoiceBedDays = 0;
    Money invoiceSum;

    // The case selection (szStacion): the complete cases of the period and
    // hospital type, all columns of stacion.dbf, in the order of the file.
    std::vector<db::Row> szStacion;

    // The rows of the checking procedure (SP_PROVERKI_B), one per ward stay
    // of the registry: read once by the checks, walked again by the
    // admissible-error checks.
    std::vector<db::Row> checkRows;
    // Cases whose first ward stay is of kind 1, as the checks found them
    // before they deleted any case; and the cases they deleted.
    std::unordered_set<std::int32_t> mainStayCases;
    std::unordered_set<std::int32_t> blockedCases;

    // The error section being written (ErrorSection.h): its heading and head
    // are written, the sum of its cases, the register's sum of the case
    // being written.
    bool sectionStarted = false;
    double sectionSum = 0;
    std::string registerSumText;
    std::unordered_set<std::int32_t> sectionCases; // the cases whose sum the section has added
    std::unordered_set<std::int32_t> sectionCasesNotInRegister; // "Принять": listed without a register sum

    // "Принять": the hospital's register workbook, opened by the checks and
    // kept open for the later stages, and its rows once read.
    office::Workbook* registerWorkbook = nullptr;
    std::optional<std::vector<RegisterRow>> registerRows;
    // The names stacion.dbf holds in the DOS code page, by the names as the
    // load stored them (caseNames), read at the first call.
    std::optional<std::unordered_map<std::string, CaseNames>> dosNames;

    // The first day of the month of the period's end, for the cost run.
    DateTime reportMonthStart;

    // The registry the act's plan tables read: the one the load made.
    std::int32_t repnPlanLocal = 0;

    // "Сформировать": the registers written and the package's workbooks
    // they replace at the run's normal end.
    RegisterFiles registerFiles;

    BudgetTotals totals;
};

struct BudgetRun;

// The parts of the run the budget stages work on, each built from the run
// when the stage is called (BudgetStages::standard()).

// What a budget stage works on: the request, the run's transaction, the ui
// port, the act, the run's registry numbers and the budget state. The
// licences, the cost run and the act summary take this alone.
struct BudgetStage {
    const common::RunRequest& request;
    db::Transaction& expertise; // the run's transaction
    ui::Ui& ui;
    reception::ActFile& act;
    common::ExchangeState& exchange; // curRepn and the registry numbers
    BudgetState& state;
};
BudgetStage budgetStageOf(BudgetRun& run);

// The duplicate and overlap tables of stacion.dbf read the package and
// write the act; they need no database.
struct BudgetPackageTablesStage {
    const common::RunRequest& request;
    reception::ActFile& act;
    BudgetState& state;
    std::function<dbf::LocalSql&()> package; // budgetPackage, loaded at its first call
};
BudgetPackageTablesStage packageTablesStageOf(BudgetRun& run);

// The load also reads the package, names the workstation and the time in
// the registry row with the act's path, notes the registry's number in the
// run's record, and re-reads the main window's hospital list after its commit.
struct BudgetLoadStage : BudgetStage {
    std::function<dbf::LocalSql&()> package; // budgetPackage, loaded at its first call
    std::function<DateTime()> now;
    std::string& computerName; // the data module's, which the load sets
    const std::string& actFilePath;
    std::function<void()> reopenHospitalList;
    const common::RunRecord* runRecord = nullptr; // none without a database
};
BudgetLoadStage loadStageOf(BudgetRun& run);

// The checks, the admissible checks and the reconciliation also set the
// case flags of the checks, read the hospital's register workbook in the
// run's office (opened read-only and kept among the run's open workbooks
// until closed), compare the register's version line with this program's,
// and re-read the hospital list after a commit.
struct BudgetCheckStage : BudgetStage {
    common::CheckState& checks;
    std::function<office::Workbook&(const std::filesystem::path&)> openWorkbook;
    std::function<void(office::Workbook&)> closeWorkbook;
    std::list<office::Workbook>& openWorkbooks;
    const std::string& versionLine;
    std::function<void()> reopenHospitalList;
};
BudgetCheckStage checkStageOf(BudgetRun& run);

// The registers also take their templates from the template folder and the
// health directorate from the settings file (none without one).
struct BudgetRegistersStage : BudgetStage {
    const std::string& excelTemplateDir;
    os::IniFile* iniFile = nullptr;
};
BudgetRegistersStage registersStageOf(BudgetRun& run);

// The stages after the package checks and the two act sections the checks
// call, in the order the run calls them. Each is a function of its own
// module; a test may replace one.
struct BudgetStages {
    std::function<void(BudgetRun&)> expiringLicences;   // licences ending within 30 days (act and box)
    std::function<void(BudgetRun&)> dbfCheckTables;     // duplicate records and overlapping stays of stacion.dbf
    std::function<void(BudgetRun&)> load;               // the registry row and every selected case, committed
    std::function<void(BudgetRun&)> checks;             // checks and the blocking-error section
    std::function<void(BudgetRun&)> admissibleChecks;   // admissible and case-entry errors, committed
    std::function<void(BudgetRun&)> costRun;            // bed days and costs of the budget stays
    std::function<void(BudgetRun&)> reconciliation;     // computed sum against the invoice
    std::function<StageResult(BudgetRun&)> registers;   // "Сформировать": the Excel registers; Stop ends the run
    std::function<void(BudgetRun&)> actSummary;         // summary, plan tables and signature line of the act

    // The stages as the program has them.
    static BudgetStages standard();
};

// One budget run: the reception's context (its act is the budget act), the
// budget state and the stages.
struct BudgetRun {
    reception::ReceptionContext& ctx;
    BudgetStages stages;
    BudgetState state;
};

// The run of payment kind "бюджет": the act and its header, the package
// checks, then the stages in order with their gates; the act is closed,
// stamped with the version banner and shown at its end. The run works in a
// transaction of its own on the expertise database and notes its registry in
// the record of the runs that are going, as the reception does
// (reception::RunRegistries): its start removes what runs that died left, and
// an error or a stop rolls back what is uncommitted, removes the registry it
// has committed and the registers written from it, leaving the package's
// workbooks as they were (its act, after the reason, and the error's text or
// a box say so), closes the act, quits the run's office, closes the progress
// window and restores the main window before it leaves the run.
void receiveBudgetReport(reception::ReceptionContext& ctx, const BudgetStages& stages = BudgetStages::standard());

} // namespace quorin::budget
