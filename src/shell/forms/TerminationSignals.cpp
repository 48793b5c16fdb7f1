#include "shell/forms/TerminationSignals.h"

#include "platform/os/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

namespace quorin::shell {

TerminationSignals::TerminationSignals() : pipe_(os::catchTerminationSignals())
{
    notifier_ = new QSocketNotifier(pipe_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::received);
}

TerminationSignals::~TerminationSignals()
{
    os::releaseTerminationSignals();
}

void TerminationSignals::received()
{
    char buffer[16];
    while (::read(pipe_, buffer, sizeof buffer) > 0) {
    }
    // Asked here, the request counts as seen: the program is given the time
    // to end in order.
    if (!os::terminationRequested())
        return;
    // In the message loop the windows close in order first. Before it (a box
    // of the start-up) quit() does nothing: the box's own loop is left, and
    // the start-up sees the request and ends the program.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

} // namespace quorin::shell
