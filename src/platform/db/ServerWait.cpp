/*
 * Keeps each thread's current wait watcher, swapped in and out by scope objects.
 */
#include "platform/db/ServerWait.h"

#include "platform/db/WaitSteps.h"

namespace quorin::db {

namespace {

thread_local WaitWatcher* watcher = nullptr;

} // namespace

WatchedWaits::WatchedWaits(WaitWatcher& w) : previous_(watcher)
{
    watcher = &w;
}

WatchedWaits::~WatchedWaits()
{
    // Scopes must end on their own thread, innermost first, or a stale watcher returns.
    watcher = previous_;
}

WaitWatcher* detail::waitWatcher()
{
    return watcher;
}

} // namespace quorin::db
