#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorin::shell {

// SIGTERM and SIGINT (a desktop logging out, Ctrl+C) end the program in order:
// the signal handler only writes to a pipe; the event loop reads it, marks the
// program as ending and quits, and the ui port ends a run that is still going
// (it rolls back what it has not committed). One object, made once the
// application object exists; it puts the default actions back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether a termination signal has arrived.
    static bool requested();

private:
    void received();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quorin::shell
