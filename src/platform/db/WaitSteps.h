#pragma once

// The engines' side of the watched waits of ServerWait.h. Internal to the
// database layer.

#include "platform/db/ServerWait.h"

#include <chrono>
#include <exception>

namespace quorin::db::detail {

// How often a watcher hears of a wait that goes on.
inline constexpr std::chrono::milliseconds waitStep{50};

// The calling thread's watcher; null when its waits are not watched.
WaitWatcher* waitWatcher();

// Leaves an engine's code when its watcher gave a wait up, carrying what the
// watcher threw. It is no std::exception, so that the handlers of the
// engines' own errors let it through; the query API throws the watcher's
// exception again where it hands the failure to its caller (rethrowReason).
struct WaitGivenUp {
    std::exception_ptr reason;
    [[noreturn]] void rethrowReason() const { std::rethrow_exception(reason); }
};

} // namespace quorin::db::detail
