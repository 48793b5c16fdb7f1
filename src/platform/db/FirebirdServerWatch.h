#pragma once

// The calls of one connection to a Firebird server, watched while they last.
// Internal to the database layer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace Firebird {
class IAttachment;
}
namespace quorin::db {
class WaitWatcher;
}

namespace quorin::db::detail::fb {

// The engine's client holds its caller until the server answers, without a
// bound of its own. While a call of the connection lasts, a thread of the
// watch's own
//  - asks the calling thread's watcher (ServerWait.h) whether to give the
//    wait up: the call is then cancelled at the server, and when the server
//    has not taken the cancel at once (2 s later, when it has answered the
//    question below during the call) the connection is cut on our side;
//  - once the call has waited `probeAfter`, and again every `probeAfter`
//    for as long as it lasts, asks whether the server still answers a new
//    connection within its bound (`serverAnswers`, which must keep it): when
//    it does not, its process has hung while its host answers for it, and
//    the connection is cut: the call ends with a lost connection, as with a
//    server that cannot be reached.
// A server that is only busy with a long statement answers, and its call
// goes on. The calling thread hears of a wait that lasted once it has ended.
class ServerWatch {
public:
    ServerWatch(Firebird::IAttachment* attachment, std::function<bool()> serverAnswers,
                std::chrono::milliseconds probeAfter);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Makes one call of the calling thread. Its exception comes out as it
    // was thrown; a wait given up as WaitGivenUp; a call cut because the
    // server stopped answering as a lost connection.
    template <typename Body>
    void call(Body&& body)
    {
        begin();
        std::exception_ptr failure;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        end(failure);
    }

    // The connection lets its attachment go: nothing is watched any more
    // (a question to the server under way is waited out, within its bound).
    void attachmentGone();

private:
    void begin();
    void end(const std::exception_ptr& failure);
    void watch();
    void cancel(int option); // with the lock held

    Firebird::IAttachment* attachment_;
    std::function<bool()> serverAnswers_;
    std::chrono::milliseconds probeAfter_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    // The call under way, as the watch's thread sees it.
    bool inCall_ = false;
    std::uint64_t callId_ = 0;
    std::chrono::steady_clock::time_point since_;
    WaitWatcher* watcher_ = nullptr;
    bool stopped_ = false; // the server stopped answering: the call was cut
    std::thread thread_;
};

// Makes a call through the watch when there is one (a server's connection),
// else on the calling thread.
template <typename Body>
void call(ServerWatch* watch, Body&& body)
{
    if (watch)
        watch->call(std::forward<Body>(body));
    else
        body();
}

} // namespace quorin::db::detail::fb
