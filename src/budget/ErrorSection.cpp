/*
 * Writes one error table of the act at a time, its progress kept in BudgetState. The first
 * writeErrorCase opens the table, later ones add rows, and closeErrorSection ends it and resets
 * the state for the next section.
 */
#include "budget/ErrorSection.h"

#include "common/ErrorTable.h"
#include "common/TextUtils.h"

namespace quorin::budget {

void resetErrorSection(BudgetState& state)
{
    state.sectionStarted = false;
    state.sectionSum = 0;
    state.sectionCases.clear();
    state.sectionCasesNotInRegister.clear();
}

void writeErrorCase(BudgetStage& stage, const ErrorSectionTitles& titles, std::string_view nomib,
                    std::string_view family, std::string_view message)
{
    auto& act = stage.act;
    auto& state = stage.state;
    if (!state.sectionStarted) {
        act.writeLine(titles.heading);
        state.sectionStarted = true;
        act.writeLines(common::errorTableHead());
    }
    // The sum column comes from registerSumText, so it must hold this case's sum before the call.
    // Nothing here adds to sectionSum.
    act.writeLines(common::errorTableRows(nomib, family, common::trimText(state.registerSumText), message));
}

void writeErrorLaterStay(BudgetStage& stage, std::string_view message)
{
    stage.act.writeLines(common::errorTableLaterStay(message));
}

std::optional<double> closeErrorSection(BudgetStage& stage, const ErrorSectionTitles& titles)
{
    auto& state = stage.state;
    std::optional<double> sum;
    if (state.sectionStarted) {
        stage.act.writeLines(common::errorTableTotal(state.sectionSum));
        if (!state.sectionCasesNotInRegister.empty())
            stage.act.writeLine(notInRegisterLine(state.sectionCasesNotInRegister.size()));
        // Copied before the reset below zeroes it; a section without rows returns nullopt rather
        // than 0.
        sum = state.sectionSum;
    } else {
        stage.act.writeLine(titles.noneFound);
    }
    resetErrorSection(state);
    return sum;
}

} // namespace quorin::budget
