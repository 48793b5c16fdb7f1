#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorin::shell {

// The termination signals in the event loop: when one arrives the program
// quits its event loops, those of its boxes too, and the ui port ends a run
// that is still going (it rolls back what it has not committed and removes
// the registries it has committed). One object, made once the application
// object exists; the default actions come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void received();

    int pipe_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quorin::shell
