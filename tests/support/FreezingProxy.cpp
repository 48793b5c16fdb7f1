/*
 * Relays bytes between clients and a server until told to stop, leaving the stopped connections
 * open. One thread does all the relaying in a poll loop and is the only one to touch the links
 * while it runs. Other threads steer it by writing a letter to a pipe that the loop also watches:
 * 's' ends it, 'f' freezes the present links, 'F' freezes later ones too. The freezing calls
 * return only once the thread has confirmed.
 */
#include "FreezingProxy.h"

#include "SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorin::test {

namespace {

// Takes numeric IPv4 addresses only, which is why the constructor replaces "localhost". Returns a
// descriptor the caller must close, or -1 with nothing left open.
int connectTo(const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FreezingProxy::FreezingProxy(std::string host, int port)
    : host_(host == "localhost" ? "127.0.0.1" : std::move(host)), target_(port), listener_(listenOnLoopback(port_))
{
    // The destructor does not run when a constructor throws, so the listener has to be closed
    // here.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("no pipe for the proxy");
    }
    // Started last, when the pipe and the listener that serve() polls exist.
    thread_ = std::thread([this] { serve(); });
}

FreezingProxy::~FreezingProxy()
{
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    // The links may be touched and closed only after the thread has ended.
    thread_.join();
    for (const auto& link : links_) {
        ::close(link.client);
        if (link.server >= 0)
            ::close(link.server);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FreezingProxy::freeze()
{
    // Set before the letter is sent: the other way round, the thread could clear the flag first
    // and the loop below would wait forever.
    freezing_ = true;
    const char freeze = 'f';
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &freeze, 1);
    // The links are frozen by the serving thread before it passes another byte.
    while (freezing_)
        std::this_thread::yield();
}

void FreezingProxy::freezeAll()
{
    freezing_ = true;
    const char freeze = 'F';
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &freeze, 1);
    while (freezing_)
        std::this_thread::yield();
}

void FreezingProxy::serve()
{
    for (;;) {
        // Slot 0 is the pipe and slot 1 the listener; each live link then adds two slots, client
        // first. Frozen links are left out, since their unread data would make poll return at
        // once, again and again.
        std::vector<pollfd> waits{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& link : links_)
            if (!link.frozen) {
                waits.push_back({link.client, POLLIN, 0});
                waits.push_back({link.server, POLLIN, 0});
            }
        if (::poll(waits.data(), waits.size(), -1) < 0)
            continue;
        if (waits[0].revents != 0) {
            char what = 0;
            if (::read(wake_[0], &what, 1) == 1 && what == 's')
                return;
            if (what == 'f' || what == 'F') {
                for (auto& link : links_)
                    link.frozen = true;
                // Once set it stays set, so a later freeze() does not let new connections through
                // again.
                frozenForNew_ = frozenForNew_ || what == 'F';
                freezing_ = false;
                continue; // the poll's other answers are stale
            }
        }
        // Walks the slots in the order they were filled, skipping the same frozen links. With link
        // 0 frozen and links 1 and 2 live, link 1 has slots 2 and 3, link 2 has 4 and 5.
        std::size_t at = 2;
        bool freezeAll = false;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            auto& link = links_[i];
            if (link.frozen)
                continue;
            const auto& client = waits[at++];
            const auto& server = waits[at++];
            if ((client.revents != 0 && !pass(link.client, link.server)) ||
                (server.revents != 0 && !pass(link.server, link.client))) {
                link.frozen = true; // closed: both ends stay until the object goes
            } else if (server.revents != 0 && static_cast<int>(i) + 1 == freezeAfterAnswerOf_) {
                // The answer has already been passed on here. The freeze waits for the end of the
                // loop, so other links that were ready in this round still pass their bytes. Links
                // count from 1, so the initial 0 matches none.
                freezeAll = true;
            }
        }
        if (freezeAll) {
            for (auto& link : links_)
                link.frozen = true;
            frozenForNew_ = true;
            freezeAfterAnswerOf_ = 0;
        }
        // Comes last because it appends to links_, and a new link has no slots in this round's
        // list.
        if (waits[1].revents != 0)
            accept();
    }
}

void FreezingProxy::accept()
{
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    if (frozenForNew_) {
        links_.push_back({client, -1, true}); // taken, never answered
        return;
    }
    const int server = connectTo(host_, target_);
    // A server that refuses shows to the client as a closed connection; no link is added and the
    // count stays.
    if (server < 0) {
        ::close(client);
        return;
    }
    links_.push_back({client, server, false});
    ++connections_;
}

bool FreezingProxy::pass(int from, int to)
{
    char buffer[16384];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    // End of file or an error: the other side is told that no more data comes, but its descriptor
    // stays open.
    if (got <= 0) {
        ::shutdown(to, SHUT_WR);
        return false;
    }
    for (ssize_t sent = 0; sent < got;) {
        // A write may take only part of the data, so the rest is sent from where it stopped.
        const ssize_t n = ::write(to, buffer + sent, static_cast<std::size_t>(got - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace quorin::test
