/*
 * Checks when an error gets into the register held by CheckState, with what text and code, and how
 * an insurer's code string is turned into a number. A case builds a new state and a run request
 * from a role and a mode, sends a message through addCheckError and reads back the register, the
 * case text and the blocking mark. The role table also covers writesSanctions, because registering
 * an error and writing it are separate decisions.
 */
#include "RunRequests.h"
#include "checks/CheckErrors.h"

#include <gtest/gtest.h>

using namespace quorin::checks;
using quorin::common::CheckState;
using quorin::common::Mode;
using quorin::common::Role;
using quorin::test::runRequest;

TEST(CheckErrors, GateByRoleAndMode)
{
    struct Case { int who; int mode; bool registers; bool writes; };
    const Case cases[] = {
        {2, 0, true, true},     // the fund accepting: registers and writes
        {1, 1, true, true},     // a hospital forming: registers and writes (MEK sums only)
        {1, 0, false, false},   // a hospital accepting: nothing
        {2, 1, true, false},    // the fund forming: registered, never written
        {2778, 0, false, false}, // an insurer accepting: nothing
        {2779, 1, true, false},  // an insurer forming: registered, never written
    };
    for (const auto& c : cases) {
        CheckState state;
        // The marks start out true: where nothing is registered the blocking mark has to be
        // cleared, and starting from false would hide a call that leaves it alone.
        state.caseBlockingError = state.caseSoftError = true;
        std::string caseText = "было; ";
        addCheckError(state, runRequest(Role{c.who}, Mode{c.mode}), caseText, "новое; ", CheckErrorCode::FormatAndLogic, 7, caseText,
                      false);
        EXPECT_EQ(state.checkErrors.size(), c.registers ? 1u : 0u) << c.who << "/" << c.mode;
        EXPECT_EQ(caseText, c.registers ? "было; новое; " : "было; ") << c.who << "/" << c.mode;
        EXPECT_EQ(state.caseBlockingError, c.registers) << c.who << "/" << c.mode;
        EXPECT_EQ(writesSanctions(runRequest(Role{c.who}, Mode{c.mode})), c.writes) << c.who << "/" << c.mode;
    }
}

TEST(CheckErrors, EntryWithEmptySecondTextCarriesTheWholeMessage)
{
    CheckState state;
    state.curPrNov = 2;
    std::string caseText = "Не зап.ни один док.";
    // Nothing is added to the text here, so the entry must hold the existing case text in full.
    // The last argument comes back as keepCost.
    addCheckError(state, runRequest(Role::Fund, Mode::Accept), caseText, "", CheckErrorCode::Identification, 42, caseText, true);
    ASSERT_EQ(state.checkErrors.size(), 1u);
    const auto& e = state.checkErrors[0];
    EXPECT_EQ(e.idIll, 42);
    EXPECT_EQ(e.errorCode, 210);
    EXPECT_EQ(e.errorText, "Не зап.ни один док.");
    EXPECT_TRUE(e.keepCost);
    EXPECT_FALSE(e.processed);
    EXPECT_EQ(e.prNov, 2);
}

TEST(CheckErrors, InsurerRule)
{
    EXPECT_EQ(sanctionSmo("45001"), 45001);
    EXPECT_EQ(sanctionSmo("45002"), 45002);
    // Only 45001 and 45002 of the codes tried keep their own number; 45003 and an empty code both
    // give 45. A code with a stray letter throws and is not cut down to its leading digits.
    EXPECT_EQ(sanctionSmo("45003"), 45);
    EXPECT_EQ(sanctionSmo(""), 45);
    EXPECT_THROW(sanctionSmo("45x"), std::invalid_argument);
}
