#pragma once

// SIGTERM and SIGINT (a desktop logging out, Ctrl+C) as a flag and a byte on
// a pipe that the program's event loop reads, so the program can end in
// order. No handler interrupts the program's threads or the libraries'
// threads: the signals are blocked in every thread and taken by a thread of
// their own. (A handler run at a moment of its own choosing while the
// embedded database engine works left the engine unable to detach: the
// program then never ended.)
//
// A program that cannot end in order, its main thread held inside a driver
// by a server that does not answer, ends all the same: when nothing has
// asked terminationRequested() within 5 s of the signal, or the program still
// runs 30 s after it, the thread that took the signal ends the process as
// the signal does by default. What it was doing is left as by a killed
// process, and its last words (LastWords.h) are written first.
namespace quorin::os {

// Blocks the signals in the calling thread, and so in every thread it starts
// from then on, and starts the thread that takes them (once); call it before
// anything starts threads. A thread started before still has a handler that
// does the same. Returns the pipe's read end, which is non-blocking.
int catchTerminationSignals();

// Whether a termination signal has arrived since the signals were caught.
// A true answer tells the thread that took it that the program is ending in
// order.
bool terminationRequested();

// The program's own request to end, taken as a termination signal is: the
// flag, and the byte on the pipe when the signals are caught.
void requestTermination();

// Blocks the signals again in the calling thread and puts the handler back
// where a library has put its own in its place. The embedded Firebird engine
// does so on its first attachment. Nothing happens when the signals were
// never caught.
void keepTerminationSignals();

// The default actions again, in the calling thread as for the process; a
// signal that came before is no longer watched.
void releaseTerminationSignals();

// A program started from a thread gets that thread's blocked signals: the
// starters of other programs clear them in the child, so that the program
// takes the signals as it expects.

} // namespace quorin::os
