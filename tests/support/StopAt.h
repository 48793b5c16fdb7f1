#pragma once

#include "common/RunAborted.h"
#include "platform/ui/ForwardingUi.h"

namespace quorin::test {

// The ui of a run that the user or the system stops: everything goes to
// `to`, and the run's `at`-th pass through the window's messages ends it with
// common::RunAborted, as the program's window does then.
class StopAt final : public ui::ForwardingUi {
public:
    StopAt(ui::Ui& to, int at) : ForwardingUi(to), at_(at) {}

    void processMessages() override
    {
        if (++passes_ == at_)
            throw common::RunAborted();
        ForwardingUi::processMessages();
    }

private:
    int at_;
    int passes_ = 0;
};

} // namespace quorin::test
