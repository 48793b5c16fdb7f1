#pragma once

// SIGTERM and SIGINT (a desktop logging out, Ctrl+C) as a byte on a pipe that
// the program's event loop reads: the handler does nothing else, so the
// program can end in order.
namespace quorin::os {

// Installs the handlers (once) and returns the pipe's read end, which is
// non-blocking.
int catchTerminationSignals();

// Whether a termination signal has arrived since the handlers were installed.
bool terminationRequested();

// Puts the handlers back where a library has put its own in their place. The
// embedded Firebird engine does so on its first attachment, and would then
// shut itself down on the signal while the program goes on. Nothing happens
// when the handlers were never installed.
void keepTerminationSignals();

// The default actions again.
void releaseTerminationSignals();

} // namespace quorin::os
