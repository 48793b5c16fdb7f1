#pragma once

#include "budget/BudgetRun.h"

#include <optional>
#include <string_view>

namespace quorin::budget {

// The error sections of the budget act: the blocking errors of the checks,
// the admissible errors and the errors of the hospital's case entry. Each is
// a table opened by its heading at its first listed case and closed by its
// total, or a single line when it lists nothing. They share the section
// state of BudgetState (sectionStarted, sectionSum, registerSumText).
struct ErrorSectionTitles {
    const char* heading;
    const char* noneFound;
};

inline constexpr ErrorSectionTitles kBlockingSection = {
    "Обнаружены ошибки, по которым прием реестра пролеченных больных не возможен:",
    "Ошибки, по которым прием реестра пролеченных больных не возможен не обнаружены."};
inline constexpr ErrorSectionTitles kAdmissibleSection = {
    "Обнаружены ошибки, которые не повлияют на прием реестра пролеченных больных:",
    "Ошибки, которые не влияют на прием реестра пролеченных больных не обнаружены."};
inline constexpr ErrorSectionTitles kEntrySection = {
    "Обнаружены ошибки, допущенные при формировании базы пролеченных больных по программе \"Ветрокас\":",
    "Ошибки, допущенные при формировании базы пролеченных больных по программе \"Ветрокас\" не обнаружены."};

// Before a section: nothing written, its sum 0.
void resetErrorSection(BudgetState& state);

// A case's row with the trimmed registerSumText in its sum column, after the
// heading and the table head when the section has none yet.
void writeErrorCase(BudgetStage& stage, const ErrorSectionTitles& titles, std::string_view nomib,
                    std::string_view family, std::string_view message);

// A later ward stay of the case last written.
void writeErrorLaterStay(BudgetStage& stage, std::string_view message);

// The total, or the line of a section without rows; the sum of a section
// that had rows. The section state is reset.
std::optional<double> closeErrorSection(BudgetStage& stage, const ErrorSectionTitles& titles);

} // namespace quorin::budget
