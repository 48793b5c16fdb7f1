#include "platform/db/FirebirdServerWatch.h"

#include "platform/db/FirebirdCommon.h"
#include "platform/db/Native.h"
#include "platform/db/WaitSteps.h"

#include <firebird/Interface.h>

#include <future>
#include <string>
#include <utility>

namespace quorin::db::detail::fb {

namespace {

using Clock = std::chrono::steady_clock;

// How long a server has to take a cancel before the connection is cut. One
// that has answered our question during the call is alive, only busy, and may
// be slow to take it. Any other takes it at once or has stopped; meanwhile
// the client holds the caller (the window, which is to say at once that the
// run is stopping).
constexpr auto cancelTaken = std::chrono::seconds(2);
constexpr auto cancelTakenAtOnce = std::chrono::milliseconds(300);

// How often the watch's thread looks at the call under way.
constexpr auto lookEvery = std::chrono::milliseconds(100);

} // namespace

ServerWatch::ServerWatch(Firebird::IAttachment* attachment, std::function<bool()> serverAnswers,
                         std::chrono::milliseconds probeAfter)
    : attachment_(attachment), serverAnswers_(std::move(serverAnswers)), probeAfter_(probeAfter)
{
    thread_ = std::thread([this] { watch(); });
}

ServerWatch::~ServerWatch()
{
    attachmentGone();
}

// The thread ends with the attachment, not with the last statement that
// still holds the watch: nothing of the engine's client may run on it when
// the program ends.
void ServerWatch::attachmentGone()
{
    {
        std::lock_guard lock(mutex_);
        attachment_ = nullptr;
        ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void ServerWatch::begin()
{
    WaitWatcher* watcher = waitWatcher();
    if (watcher) {
        try {
            watcher->waitBegins();
        } catch (...) {
            throw WaitGivenUp{std::current_exception()};
        }
    }
    std::lock_guard lock(mutex_);
    ++callId_;
    inCall_ = true;
    since_ = Clock::now();
    watcher_ = watcher;
    stopped_ = false;
}

void ServerWatch::end(const std::exception_ptr& failure)
{
    WaitWatcher* watcher = nullptr;
    bool stopped = false;
    Clock::duration lasted{};
    {
        std::lock_guard lock(mutex_);
        inCall_ = false;
        watcher = std::exchange(watcher_, nullptr);
        stopped = stopped_;
        lasted = Clock::now() - since_;
    }
    if (watcher && lasted >= waitStep) {
        try {
            watcher->waitGoesOn();
        } catch (...) {
            throw WaitGivenUp{std::current_exception()};
        }
    }
    // A call that was cut failed whatever it says (most report through
    // their status, which the caller reads next).
    if (stopped)
        throw EngineError("сервер перестал отвечать: он не ответил ни на запрос, ни на новое подключение",
                          DbErrorKind::ConnectionLost);
    if (failure)
        std::rethrow_exception(failure);
}

void ServerWatch::cancel(int option)
{
    if (!attachment_)
        return;
    Status st;
    attachment_->cancelOperation(st.get(), option);
    // "nothing to cancel": the call has just ended
}

void ServerWatch::watch()
{
    std::unique_lock lock(mutex_);
    std::future<bool> probe; // a new attachment asked for, and of which call
    std::uint64_t probed = 0;
    std::uint64_t answeredIn = 0; // the call during which the server answered it
    Clock::time_point nextProbe;
    std::uint64_t raised = 0; // the call cancelled at the server, and when
    Clock::time_point raisedAt;
    std::uint64_t aborted = 0;
    while (!ending_) {
        wake_.wait_for(lock, lookEvery);
        if (ending_)
            break;
        const auto now = Clock::now();
        if (probe.valid() && probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const bool answered = probe.get();
            if (answered)
                answeredIn = probed;
            if (!answered && inCall_ && callId_ == probed && aborted != callId_) {
                stopped_ = true;
                cancel(fb_cancel_abort);
                aborted = callId_;
            }
        }
        if (!inCall_ || aborted == callId_)
            continue;
        if (raised != callId_ && watcher_ && now - since_ >= waitStep && watcher_->givingUp()) {
            cancel(fb_cancel_raise);
            raised = callId_;
            raisedAt = now;
        } else if (raised == callId_ &&
                   now - raisedAt >= (answeredIn == callId_ ? cancelTaken : cancelTakenAtOnce)) {
            cancel(fb_cancel_abort);
            aborted = callId_;
        }
        // A call given up ends with its cut anyway: the server is not asked.
        if (!probe.valid() && raised != callId_ && now - since_ >= probeAfter_ &&
            (probed != callId_ || now >= nextProbe)) {
            probed = callId_;
            nextProbe = now + probeAfter_;
            probe = std::async(std::launch::async, serverAnswers_);
        }
    }
    lock.unlock();
    if (probe.valid())
        probe.wait(); // its own bound ends it
}

} // namespace quorin::db::detail::fb
