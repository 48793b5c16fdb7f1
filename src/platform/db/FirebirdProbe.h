#pragma once

// Whether a Firebird server's process still answers. Internal to the
// database layer.

#include <chrono>
#include <string>

namespace quorin::db::detail::fb {

// Whether the server of `database` ("host:path", "host/port:path",
// "inet://host:port/path") answers a new connection within `bound`. It is
// asked on a socket of our own with the protocol's first packet, and any
// answer counts, a refusal too: the engine's client would wait without end
// for a server that answers its first packet and then hangs. A database
// whose server cannot be told from its name answers.
bool serverAnswers(const std::string& database, std::chrono::milliseconds bound);

} // namespace quorin::db::detail::fb
