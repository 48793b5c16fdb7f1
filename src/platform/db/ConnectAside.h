#pragma once

// A connection's own wait for its server, which its caller can leave.
// Internal to the database layer.

#include <chrono>
#include <functional>

namespace quorin::db::detail {

// Runs `attempt` (a driver's connect) on a thread of its own while the
// calling thread waits for it. Meanwhile the calling thread's watcher
// (ServerWait.h) hears of the wait every waitStep, and what it throws leaves
// the wait at once and comes out as thrown; past `bound` (zero: none, where
// the driver keeps its own) the wait is left with a lost connection, "the
// server did not answer". An attempt's own exception comes out as thrown.
//
// A driver that waits on a silent server cannot be stopped from outside: a
// wait left goes on alone on its thread, and `release` undoes what the
// attempt made once it ends (there; never, where a driver waits without
// end). Both hold what they use by value, as the caller may be gone by then.
void connectAside(std::function<void()> attempt, std::function<void()> release, std::chrono::seconds bound);

} // namespace quorin::db::detail
