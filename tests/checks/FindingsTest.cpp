/*
 * Follows a finding into CheckState along three routes: as a note in the case message, as an entry
 * in the error register, or as both. Findings writes straight into the state it was built on, so
 * messages pile up from call to call and the expected texts depend on the order of the calls. The
 * first test uses a role and mode that register errors, the second one that does not, where the
 * marks for soft and blocking errors must not remain.
 */
#include "RunRequests.h"
#include "checks/Findings.h"

#include <gtest/gtest.h>

using namespace quorin::checks;
using quorin::common::CheckState;
using quorin::common::Mode;
using quorin::common::Role;
using quorin::common::RunRequest;
using quorin::test::runRequest;

TEST(Findings, NoteRegisterAndBothAtTheFundAccepting)
{
    CheckState state;
    // The case number and curPrNov are not passed to Findings; its entries take them from the
    // state, as the loop at the end confirms.
    state.curCaseId = 77;
    state.curPrNov = 2;
    state.caseMessage = "Прежнее; ";
    const RunRequest fund = runRequest(Role::Fund, Mode::Accept);
    Findings findings(state, fund);

    findings.note("Заметка; ", Mark::Blocking);
    EXPECT_EQ(state.caseMessage, "Прежнее; Заметка; ");
    EXPECT_TRUE(state.caseBlockingError);
    EXPECT_TRUE(state.checkErrors.empty());

    findings.registerError("Своя; ", CheckErrorCode::FormatAndLogic, Mark::Soft);
    findings.noteAndRegister("Вся; ", CheckErrorCode::Identification, Mark::Form);
    // registerError adds its text to the case message as well, so "Своя; " appears here although
    // its entry holds that text alone.
    EXPECT_EQ(state.caseMessage, "Прежнее; Заметка; Своя; Вся; ");
    EXPECT_TRUE(state.caseSoftError);
    EXPECT_TRUE(state.caseFormError);

    ASSERT_EQ(state.checkErrors.size(), 2u);
    // register C keeps its own message; note, register C the whole case message.
    EXPECT_EQ(state.checkErrors[0].errorText, "Своя; ");
    EXPECT_EQ(state.checkErrors[0].errorCode, 207);
    EXPECT_EQ(state.checkErrors[1].errorText, "Прежнее; Заметка; Своя; Вся; ");
    EXPECT_EQ(state.checkErrors[1].errorCode, 210);
    for (const auto& e : state.checkErrors) {
        EXPECT_EQ(e.idIll, 77);
        EXPECT_EQ(e.prNov, 2);
        EXPECT_FALSE(e.keepCost);
    }
}

TEST(Findings, WhereNothingIsRegisteredTheMarksAreUndone)
{
    CheckState state;
    state.caseMessage = "Прежнее; ";
    const RunRequest hospitalAccepting = runRequest(Role::Hospital, Mode::Accept);
    Findings findings(state, hospitalAccepting);

    findings.registerError("Своя; ", CheckErrorCode::FormatAndLogic, Mark::Blocking);
    // Here registerError leaves neither text nor mark, unlike noteAndRegister below, whose text
    // remains.
    EXPECT_EQ(state.caseMessage, "Прежнее; ");
    EXPECT_FALSE(state.caseBlockingError);

    // The note is made before the register is asked; the mark is undone all the same.
    findings.noteAndRegister("Вся; ", CheckErrorCode::FormatAndLogic, Mark::Soft);
    EXPECT_EQ(state.caseMessage, "Прежнее; Вся; ");
    EXPECT_FALSE(state.caseSoftError);

    // A form error is not a register's business.
    findings.registerError("Форма; ", CheckErrorCode::FormatAndLogic, Mark::Form);
    EXPECT_TRUE(state.caseFormError);
    EXPECT_TRUE(state.checkErrors.empty());
}
