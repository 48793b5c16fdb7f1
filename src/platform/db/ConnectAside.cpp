#include "platform/db/ConnectAside.h"

#include "platform/db/Native.h"
#include "platform/db/WaitSteps.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorin::db::detail {

namespace {

using Clock = std::chrono::steady_clock;

// What the attempt's thread and its caller share.
struct Attempt {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool left = false; // by its caller: the thread undoes what it made
    std::exception_ptr failure;
};

} // namespace

void connectAside(std::function<void()> attempt, std::function<void()> release, std::chrono::seconds bound)
{
    WaitWatcher* watcher = waitWatcher();
    if (watcher)
        watcher->waitBegins();
    auto shared = std::make_shared<Attempt>();
    std::thread([shared, attempt = std::move(attempt), release] {
        std::exception_ptr failure;
        try {
            attempt();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->failure = failure;
            if (!shared->left) {
                shared->ended.notify_one();
                return;
            }
        }
        if (!failure)
            release();
    }).detach();

    const auto started = Clock::now();
    // Leaves the attempt to its thread; one that has just ended is undone here.
    auto leave = [&] {
        std::unique_lock lock(shared->mutex);
        shared->left = true;
        if (shared->done && !shared->failure) {
            lock.unlock();
            release();
        }
    };
    std::unique_lock lock(shared->mutex);
    while (!shared->ended.wait_for(lock, waitStep, [&] { return shared->done; })) {
        lock.unlock();
        try {
            if (watcher)
                watcher->waitGoesOn();
        } catch (...) {
            if (bound.count() == 0) {
                // The driver's own bound ends the attempt: it is waited out,
                // the watcher still hearing of it (what it throws now is
                // known), so that no thread of the driver's outlives the call.
                lock.lock();
                while (!shared->ended.wait_for(lock, waitStep, [&] { return shared->done; })) {
                    lock.unlock();
                    try {
                        watcher->waitGoesOn();
                    } catch (...) {
                    }
                    lock.lock();
                }
                lock.unlock();
            }
            leave();
            throw;
        }
        if (bound.count() > 0 && Clock::now() - started >= bound) {
            leave();
            throw EngineError("сервер не ответил за " + std::to_string(bound.count()) + " с",
                              DbErrorKind::ConnectionLost);
        }
        lock.lock();
    }
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace quorin::db::detail
