#include "budget/ErrorSection.h"

#include "common/ErrorTable.h"
#include "common/TextUtils.h"

namespace quorin::budget {

void resetErrorSection(BudgetState& state)
{
    state.sectionStarted = false;
    state.sectionSum = 0;
}

void writeErrorCase(BudgetRun& run, const ErrorSectionTitles& titles, std::string_view nomib, std::string_view family,
                    std::string_view message)
{
    auto& act = run.ctx.act;
    if (!run.state.sectionStarted) {
        act.writeLine(titles.heading);
        run.state.sectionStarted = true;
        act.writeLines(common::errorTableHead());
    }
    act.writeLines(common::errorTableRows(nomib, family, common::trimText(run.state.registerSumText), message));
}

void writeErrorLaterStay(BudgetRun& run, std::string_view message)
{
    run.ctx.act.writeLines(common::errorTableLaterStay(message));
}

std::optional<double> closeErrorSection(BudgetRun& run, const ErrorSectionTitles& titles)
{
    auto& state = run.state;
    std::optional<double> sum;
    if (state.sectionStarted) {
        run.ctx.act.writeLines(common::errorTableTotal(state.sectionSum));
        sum = state.sectionSum;
    } else {
        run.ctx.act.writeLine(titles.noneFound);
    }
    resetErrorSection(state);
    return sum;
}

} // namespace quorin::budget
