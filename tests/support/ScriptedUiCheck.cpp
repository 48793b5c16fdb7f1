// Every test binary: a ScriptedUi that goes unverified fails the test it
// belongs to.

#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

namespace {

void failTheTest(const std::string& problems)
{
    ADD_FAILURE() << "ScriptedUi went unverified:\n" << problems;
}

[[maybe_unused]] const auto installed = quorin::ui::ScriptedUi::setUnverifiedReporter(failTheTest);

} // namespace
