#include "shell/forms/RunWaits.h"

#include "common/RunAborted.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/Ui.h"

#include <exception>

namespace quorin::shell {

RunWaits::RunWaits(ui::Ui& ui) : ui_(ui)
{
}

void RunWaits::waitBegins()
{
    // The run's own end runs while the error or the stop that ended it is
    // handled (or unwinds the stack).
    ending_ = std::uncaught_exceptions() > 0 || std::current_exception() != nullptr;
}

bool RunWaits::givingUp() const
{
    return !ending_ && os::terminationRequested();
}

void RunWaits::waitGoesOn()
{
    if (ending_)
        return;
    ui_.processMessages(); // the Qt ui stops a run that is ending itself
    if (os::terminationRequested())
        throw common::RunAborted();
}

} // namespace quorin::shell
