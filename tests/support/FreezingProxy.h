#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

// A database server of the test's that answers and then stops: a proxy on
// 127.0.0.1, at a port the system chooses, that passes every byte between
// its clients and a server until it freezes. From then on the connections it
// had pass nothing more and stay open, as with a server process that hangs
// while its host's kernel answers for it. After freeze() new connections pass
// as before (the server's process for them does not hang); after freezeAll()
// they are taken and never answered (the server's one process hangs).
// Everything closes when the object goes.
class FreezingProxy {
public:
    FreezingProxy(std::string host, int port);
    ~FreezingProxy();
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;

    int port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }
    // How many connections it has passed on so far.
    int connections() const { return connections_; }
    void freeze();
    void freezeAll();
    // As freezeAll(), once the server has answered the `connection`-th
    // connection (counted from 1) for the first time.
    void freezeAllOnceAnswered(int connection) { freezeAfterAnswerOf_ = connection; }

private:
    struct Link {
        int client = -1;
        int server = -1;
        bool frozen = false;
    };
    void serve();
    void accept();
    bool pass(int from, int to); // false when the link has closed

    std::string host_;
    int target_;
    int port_ = 0; // before the listener, which sets it
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::atomic<bool> freezing_{false};
    std::atomic<int> freezeAfterAnswerOf_{0};
    bool frozenForNew_ = false; // the serving thread's
    std::vector<Link> links_; // the serving thread's
    std::thread thread_;
};

} // namespace quorin::test
