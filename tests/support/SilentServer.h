#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

// A socket listening on 127.0.0.1 at a port the system chooses, which goes
// to `port`; a std::runtime_error when there is none.
int listenOnLoopback(int& port);

// A server that accepts every connection on 127.0.0.1 and never answers: a
// client waits on it as on a database server that has hung. The connections
// stay open until the object goes.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }
    // How many connections it has accepted so far.
    int accepted() const { return accepted_; }

private:
    void serve();

    int port_ = 0; // before the listener, which sets it
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

} // namespace quorin::test
