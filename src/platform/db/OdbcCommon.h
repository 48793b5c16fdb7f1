#pragma once

// Pieces shared by the ODBC files of the database layer. Handles are kept as
// the void pointers ODBC defines them to be, so the vendor headers stay in
// the .cpp files.

#include "platform/db/Native.h"
#include "platform/text/Utf8.h"

#include <memory>
#include <string>
#include <string_view>

namespace quorin::db::detail::odbc {

// ODBC texts travel as UTF-16 (the "W" calls), whatever code page the
// driver would use for narrow ones.
using text::fromUtf16;
using text::toUtf16;

// The diagnostic records of a handle ("[SQLSTATE] message; ...").
std::string diagnostics(short handleType, void* handle);
// The same as an error, of the kind its first SQLSTATE tells, or a lost
// connection when the connection dbc (if given) says it is dead.
EngineError failure(short handleType, void* handle, void* dbc = nullptr);

// A statement on the connection; alive expires when the connection closes
// (disconnecting frees its statements).
std::unique_ptr<NativeStatement> prepare(void* dbc, std::weak_ptr<void> alive, const std::string& sql);

} // namespace quorin::db::detail::odbc
