#pragma once

// One reception of a package in a folder of its own, timed stage by stage.

#include "RegistryPackage.h"
#include "Spent.h"
#include "common/Choices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorin::bench {

// How the package comes: zipped XML registries or a DBF package.
enum class Format { Xml, Dbf };

struct RunOptions {
    std::size_t cases = 5000;                        // of the generated package
    Format format = Format::Xml;                     // of the generated package
    std::optional<std::filesystem::path> package;    // a user's folder instead, received as it holds it
    std::optional<std::filesystem::path> reference;  // an SQL script of reference data instead
    common::Role role = common::Role::Fund;
    common::Mode mode = common::Mode::Accept;
    // Budget: the budget run on a budget report of round-the-clock care.
    common::PaymentKind payKind = common::PaymentKind::Oms;
    long long hospital = 7;
    int year = 2021;  // the period received, and the month of the generated package
    int month = 3;
    bool floor = true;  // measure the floor beside the reception
    bool plans = false; // list the run's statements that read a table in a full scan
};

// A statement of the run's connection whose plan reads a table in natural
// order, with the rows it read so.
struct NaturalRead {
    std::string sql;
    std::string plan;
    std::int64_t sequentialReads = 0;
    std::int64_t indexedReads = 0;
};

enum Stage {
    SetUp,
    PackageChecks,
    LocalLoad,
    LocalChecks,
    LocalCost,
    InogLoad,
    InogChecks,
    InogCost,
    FinalAct,
    // The budget run's: the package checks with the licences and the
    // tables of doubles and overlaps, then its stages in order.
    BudgetPackageChecks,
    BudgetLoad,
    BudgetChecks,
    AdmissibleChecks,
    BudgetCost,
    Reconciliation,
    Registers,
    ActSummary,
    Whole,
    StageCount
};

// What a stage is called in the output.
const char* stageName(Stage stage);

// The findings the checks registered under one code.
struct CodeFindings {
    std::size_t findings = 0;
    std::size_t cases = 0;
    std::string firstText;
};

struct RunResult {
    Format format = Format::Xml;
    bool budget = false; // the budget run
    std::optional<PackageSize> generated; // the generated month, when it was
    // The cases the package holds that the reception is to load, and the rows
    // of a DBF package its route does not load; none read when the floor
    // could not read the package.
    bool heldRead = false;
    std::size_t heldCases = 0;
    std::size_t heldInog = 0;      // out-of-territory rows of a DBF package
    std::size_t heldOtherType = 0; // rows of a DBF package of another hospital type
    std::size_t loaded = 0;        // cases the loads wrote
    std::size_t cases = 0;         // left after the checks refused theirs
    std::size_t stays = 0;
    std::size_t pricedWithEarlier = 0; // stays priced together with an earlier stay of their case
    bool prices = true;                // the role and mode price the stays
    std::vector<std::string> notLoadedNamed;   // held, not loaded, and named by a line of the act
    std::vector<std::string> notLoadedUnnamed; // held, not loaded, and not a word of it in the act
    std::map<std::int16_t, CodeFindings> findings; // registered by the checks, by code
    std::array<Spent, StageCount> spent{};
    std::array<bool, StageCount> seam{}; // the stage is not built yet and did nothing
    Spent readFloor; // parsing the XML files, or reading the DBF tables
    Spent insertFloor;
    std::optional<std::string> floorNotMeasured; // why: the floor could not read the package
    std::vector<NaturalRead> naturalReads;        // with RunOptions::plans
    // What went wrong: a case not loaded without a word, a stay not priced,
    // an unexpected box, no act. Empty when the reception went through.
    std::vector<std::string> problems;
};

// The stages of the run's route, in their order, the whole run last.
const std::vector<Stage>& stagesOf(const RunResult& r);

// The stages that load the package, together.
Spent loadsOf(const RunResult& r);

// A new expertise database at `database` from `templateDb` (the empty
// database of sql/) with the reference data of the options.
void createDatabase(const RunOptions& options, const std::filesystem::path& templateDb,
                    const std::filesystem::path& database);

// Recomputes the selectivity of every index of `database`, which a database
// made from sql/ keeps at 0 and an installation's at the figures of the day
// its indexes were made.
void recomputeIndexStatistics(const std::filesystem::path& database);

// Receives the package inside `root` (an empty folder) into `database`,
// which holds the reference data and may hold other registries: the
// registry folder, the act, and the floor's database, made from
// `templateDb`, are in `root`. What the result counts is of the registries
// the reception made.
RunResult receivePackage(const RunOptions& options, const std::filesystem::path& root,
                         const std::filesystem::path& database, const std::filesystem::path& templateDb);

} // namespace quorin::bench
