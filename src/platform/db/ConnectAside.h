#pragma once

// A connection's own wait for its server, which its caller can leave.
// Internal to the database layer.

#include <chrono>
#include <functional>

namespace quorin::db::detail {

// Runs `attempt` (a driver's connect) on a thread of its own while the
// calling thread waits for it. Meanwhile the calling thread's watcher
// (ServerWait.h) hears of the wait every waitStep, and what it throws comes
// out as thrown; an attempt's own exception likewise.
//
// A driver that waits on a silent server cannot be stopped from outside.
// With a `bound`, for a driver that may keep none of its own, the wait is
// left at once when the watcher throws, and past the bound with a lost
// connection, "the server did not answer": the attempt goes on alone on its
// thread, and `release` undoes what it made once it ends (there; never,
// where the driver waits without end). Both hold what they use by value, as
// the caller may be gone by then. Without one (zero), the driver's own bound
// ends the attempt, and once the watcher has thrown the attempt is waited
// out, the watcher hearing of it still: the Firebird client must have no
// thread inside it when the program ends.
void connectAside(std::function<void()> attempt, std::function<void()> release, std::chrono::seconds bound);

} // namespace quorin::db::detail
