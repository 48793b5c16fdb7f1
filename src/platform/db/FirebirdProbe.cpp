/*
 * Finds out within a time bound whether the server named in a database string gives any sign of
 * life. The string is split into host, port and path, the host is resolved, and its addresses are
 * tried in turn over a non-blocking socket: connect, send a first protocol packet, wait for a
 * reply. One deadline, set before the name is resolved, is shared by all the connects and waits.
 * Only silence gives false; a refusal, an unresolved name or a string without a host gives true.
 */
#include "platform/db/FirebirdProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorin::db::detail::fb {

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    std::string host;
    std::string port; // a number or a service name
    std::string path;
};

std::optional<Server> serverOf(const std::string& database)
{
    std::string_view rest = database;
    for (const std::string_view scheme : {"inet://", "inet4://", "inet6://"}) {
        if (!rest.starts_with(scheme))
            continue;
        rest.remove_prefix(scheme.size());
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view address = rest.substr(0, slash);
        const std::string path(rest.substr(slash + 1));
        const auto colon = address.rfind(':');
        // A last colon with a bracket after it belongs to an IPv6 address: "[::1]" has no port,
        // "[::1]:3051" has one.
        if (colon == std::string_view::npos || address.find(']', colon) != std::string_view::npos)
            return Server{std::string(address), "", path};
        return Server{std::string(address.substr(0, colon)), std::string(address.substr(colon + 1)), path};
    }
    const auto colon = database.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    const std::string address = database.substr(0, colon);
    const std::string path = database.substr(colon + 1);
    const auto slash = address.find('/');
    if (slash == std::string::npos)
        return Server{address, "", path};
    return Server{address.substr(0, slash), address.substr(slash + 1), path};
}

// High byte first whatever the machine's own order, so 10 goes out as 0, 0, 0, 10.
void putInt(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// The length excludes the padding: "abcde" takes 4 + 5 + 3 bytes. Padding is counted from the
// start of the buffer, so whatever is already there must be a multiple of four long.
void putText(std::vector<unsigned char>& out, const std::string& text)
{
    putInt(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The protocol's first packet: a connection to the database, offering the
// oldest protocol version of the server's (10), the generic architecture
// and no user.
std::vector<unsigned char> connectPacket(const std::string& path)
{
    enum : std::uint32_t { opConnect = 1, opAttach = 19, connectVersion3 = 3, archGeneric = 1 };
    enum : std::uint32_t { protocol10 = 10, ptypeRpc = 2, ptypeBatchSend = 3 };
    std::vector<unsigned char> out;
    putInt(out, opConnect);
    putInt(out, opAttach);
    putInt(out, connectVersion3);
    putInt(out, archGeneric);
    putText(out, path);
    // Must equal the number of five-integer groups that follow the empty text.
    putInt(out, 1); // protocols offered
    putText(out, "");
    putInt(out, protocol10);
    putInt(out, archGeneric);
    putInt(out, ptypeRpc);
    putInt(out, ptypeBatchSend);
    putInt(out, 1); // weight
    return out;
}

// Waits for the socket within the deadline; false when the time ran out.
bool await(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Recomputed on each pass, so an interrupted poll doesn't extend the wait; rounded up, so
        // 0.3 ms left still polls for 1 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the socket's error is an answer of its own
    }
}

// Only Refused moves the search on to the next address.
enum class Asked { Refused, Answered, Silent };

// Asks one address of the server; a link that closes or fails answers too.
Asked ask(const addrinfo& address, const std::vector<unsigned char>& packet, Clock::time_point deadline)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0)
        return Asked::Refused;
    // Stays Answered when the send fails or falls short, since the wait for a reply is then
    // skipped.
    Asked asked = Asked::Answered;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        // A pending connect becomes writable on success and failure alike; SO_ERROR tells them
        // apart and overwrites EINPROGRESS with 0 on success.
        int error = errno;
        if (error == EINPROGRESS) {
            socklen_t length = sizeof error;
            if (!await(fd, POLLOUT, deadline))
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error == ETIMEDOUT)
            asked = Asked::Silent;
        else if (error != 0)
            asked = Asked::Refused;
    }
    // Taken: only the server's process answers what follows.
    if (asked == Asked::Answered &&
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size()) &&
        !await(fd, POLLIN, deadline))
        asked = Asked::Silent;
    ::close(fd);
    return asked;
}

} // namespace

bool serverAnswers(const std::string& database, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    const auto server = serverOf(database);
    if (!server)
        return true;
    std::string host = server->host;
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    // Without a socket type, the same address could be listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = server->port.empty() ? "3050" : server->port;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return true; // the call's own link tells what became of it
    // The addresses in turn until one takes the connection; none: refused.
    Asked asked = Asked::Refused;
    const auto packet = connectPacket(server->path);
    for (const addrinfo* a = found; a && asked == Asked::Refused; a = a->ai_next)
        asked = ask(*a, packet, deadline);
    ::freeaddrinfo(found);
    return asked != Asked::Silent;
}

} // namespace quorin::db::detail::fb
