#pragma once

namespace quorin::db {

// What a thread does while it waits for a database server's answer (the
// identity database; a Firebird database given as "host:path"). Unwatched,
// it only waits. Watched, the watcher hears of the wait as it goes on, so
// that the thread can do other work meanwhile (the window handles its
// messages), and may give the wait up: the statement is cancelled, its
// connection let go where the server does not take the cancel, and what the
// watcher threw reaches the statement's caller as it was thrown.
//
// PostgreSQL's waits go on in short steps on the waiting thread. Firebird's
// client holds its caller for the whole wait: a thread of the connection's
// own asks the watcher meanwhile whether to give it up, and the waiting
// thread hears of the wait when it has ended. A connection's own wait for a
// server is watched as it goes on, and what the watcher threw ends it at once
// (a driver that holds its thread meanwhile is left to end alone). Waits on
// a file (the embedded engine, SQLite) are not watched.
class WaitWatcher {
public:
    virtual ~WaitWatcher() = default;
    // A wait on a server begins; on the waiting thread.
    virtual void waitBegins() = 0;
    // It goes on, about every 50 ms, or it has ended after at least that
    // long; on the waiting thread. Throwing gives it up.
    virtual void waitGoesOn() = 0;
    // Whether to give the wait up now; asked from another thread while a
    // driver holds the waiting one. The wait then ends as soon as the server
    // takes the cancel (or its connection is cut), and waitGoesOn() says how.
    virtual bool givingUp() const = 0;

protected:
    WaitWatcher() = default;
    WaitWatcher(const WaitWatcher&) = default;
    WaitWatcher& operator=(const WaitWatcher&) = default;
};

// The watcher of the calling thread's waits for the object's life; the one
// before it comes back when the object goes.
class WatchedWaits {
public:
    explicit WatchedWaits(WaitWatcher& watcher);
    ~WatchedWaits();
    WatchedWaits(const WatchedWaits&) = delete;
    WatchedWaits& operator=(const WatchedWaits&) = delete;

private:
    WaitWatcher* previous_;
};

} // namespace quorin::db
