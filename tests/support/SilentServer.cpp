/*
 * Keeps clients waiting: one thread accepts their connections and then neither reads nor writes.
 * The constructor opens the listener and a pipe before it starts the thread, and the destructor
 * writes a byte to the pipe to end it. The descriptors are closed after the join, when the thread
 * can no longer use them.
 */
#include "SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorin::test {

int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address still has port 0 at bind, which makes the system choose one; getsockname then
    // reads the choice back into address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("no listener");
    }
    port = ntohs(address.sin_port);
    return fd;
}

SilentServer::SilentServer() : listener_(listenOnLoopback(port_))
{
    // The destructor does not run when a constructor throws, so the listener is closed by hand
    // here.
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("no pipe for the silent server");
    }
    thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_[1], &byte, 1);
    thread_.join();
    for (const int client : clients_)
        ::close(client);
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

void SilentServer::serve()
{
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            continue;
        // The pipe is looked at before the listener, so a stop wins over a connection that arrives
        // together with it.
        if (waits[1].revents != 0)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        clients_.push_back(client);
        ++accepted_;
    }
}

} // namespace quorin::test
