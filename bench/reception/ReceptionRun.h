#pragma once

// One reception of a package in a folder of its own, timed stage by stage.

#include "common/Choices.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorin::bench {

struct RunOptions {
    std::size_t cases = 5000;                        // of the generated package
    std::optional<std::filesystem::path> package;    // a folder of packages instead
    std::optional<std::filesystem::path> reference;  // an SQL script of reference data instead
    common::Role role = common::Role::Fund;
    common::Mode mode = common::Mode::Accept;
    long long hospital = 7;
    int year = 2021;
    int month = 3;
};

enum Stage {
    SetUp,
    LocalLoad,
    LocalChecks,
    LocalCost,
    InogLoad,
    InogChecks,
    InogCost,
    FinalAct,
    Whole,
    StageCount
};

// What a stage is called in the output.
const char* stageName(Stage stage);

struct RunResult {
    std::size_t cases = 0; // loaded
    std::size_t stays = 0;
    std::array<double, StageCount> seconds{};
    std::array<bool, StageCount> seam{}; // the stage is not built yet and did nothing
    double parseFloor = 0;
    double insertFloor = 0;
    // What went wrong: a case not loaded, a stay not priced, an unexpected
    // box, no act. Empty when the reception went through.
    std::vector<std::string> problems;
};

// Receives the package inside `root` (an empty folder): the registry
// folder, the expertise database made from `templateDb`, the act, and the
// floor's database.
RunResult receivePackage(const RunOptions& options, const std::filesystem::path& root,
                         const std::filesystem::path& templateDb);

} // namespace quorin::bench
