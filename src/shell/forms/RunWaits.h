#pragma once

#include "platform/db/ServerWait.h"

#include <atomic>

namespace quorin::ui {
class Ui;
}

namespace quorin::shell {

// The waits of a run (or of the program's start) on a database server, the
// connections' own among them, watched for the object's life on the thread
// that makes it. Meanwhile the windows handle their messages (the
// progress window repaints, "Закрыть" is seen; where a driver holds the
// thread, once the wait has ended), and a close or a termination signal gives
// the wait up: the run ends at once as a stopped one (common::RunAborted). The
// waits of the run's own end (its rollback, the removal of its registries,
// made while the error or the stop that ended it is handled) are waited out.
class RunWaits final : public db::WaitWatcher {
public:
    explicit RunWaits(ui::Ui& ui);

    void waitBegins() override;
    void waitGoesOn() override;
    bool givingUp() const override;

private:
    ui::Ui& ui_;
    std::atomic<bool> ending_{false}; // the wait is one of the run's own end
    db::WatchedWaits watched_{*this};
};

} // namespace quorin::shell
