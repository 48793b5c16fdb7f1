// The window's watcher of a run's waits on a server: a close or a
// termination signal gives a wait up, but not a wait of the run's own end
// (its rollback, the removal of its registries), which runs while the error
// or the stop that ended the run is handled or unwinds the stack.
#include "common/RunAborted.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/ScriptedUi.h"
#include "shell/forms/RunWaits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

using namespace quorin;

namespace {

enum class During { Run, Handler, Unwinding };

// A wait begun `during` once the program has been asked to end; the request
// cannot be taken back, so this runs in a child process, whose exit code
// says what became of the wait: 1 given up, 0 waited out, 2 neither.
[[noreturn]] void waitAfterAClose(During during)
{
    ui::ScriptedUi ui;
    shell::RunWaits waits(ui);
    os::requestTermination();
    const std::function<void()> wait = [&waits] {
        waits.waitBegins();
        bool stopped = false;
        try {
            waits.waitGoesOn();
        } catch (const common::RunAborted&) {
            stopped = true;
        }
        const bool givenUp = waits.givingUp();
        std::_Exit(givenUp && stopped ? 1 : !givenUp && !stopped ? 0 : 2);
    };
    struct AtTheEnd {
        std::function<void()> run;
        ~AtTheEnd() { run(); }
    };
    switch (during) {
    case During::Run:
        wait();
        break;
    case During::Handler:
        try {
            throw std::runtime_error("the run's error");
        } catch (...) {
            wait();
        }
        break;
    case During::Unwinding:
        try {
            const AtTheEnd end{wait};
            throw common::RunAborted();
        } catch (...) {
        }
        break;
    }
    std::_Exit(3);
}

} // namespace

TEST(RunWaits, ACloseGivesUpTheRunsWaitsButNotThoseOfItsOwnEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(waitAfterAClose(During::Run), testing::ExitedWithCode(1), "") << "a wait of the run";
    EXPECT_EXIT(waitAfterAClose(During::Handler), testing::ExitedWithCode(0), "") << "while its error is handled";
    EXPECT_EXIT(waitAfterAClose(During::Unwinding), testing::ExitedWithCode(0), "") << "while its stop unwinds";
}
