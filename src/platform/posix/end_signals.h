// SPDX-License-Identifier: GPL-3.0-or-later
// Signals while a Linux back end shows the program, in the window and in the
// text console alike.
//
// - The signals that ask a process to end (SIGINT, SIGTERM, SIGHUP, SIGUSR1,
//   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT
//   and the real-time signals) take effect at the next screen or input call,
//   never between the disk writes of one step; the process then ends by that
//   signal. A second one while the first waits ends it at once. One that was
//   ignored when the program started (nohup) stays ignored.
// - Faults and SIGQUIT (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
//   SIGSYS, SIGQUIT) end the process at once by that signal.
// - Either way the terminal is put back first, when the text console uses it.
// - SIGPIPE and SIGXFSZ are ignored: a write past a file-size limit is a
//   failed write, not the end of the program.
// - SIGCONT (after a stop) and SIGWINCH are noted for the text console.
#pragma once

#include <optional>

namespace vastrel {

// Installs the handlers. `restore` (null in the window) puts the terminal
// back; it must be async-signal-safe and do its work once.
bool installEndSignals(void (*restore)());
// Puts the handlers that were there before back.
void removeEndSignals();

// The read end of a pipe to which every handled signal writes a byte, so that
// a poll on it wakes; drainSignalWake empties it.
int signalWakeDescriptor();
void drainSignalWake();

// The exit status 128 + the signal's number once an ending signal has
// arrived (the displays' end request); none before.
std::optional<int> endSignalStatus();
// The program is to end as if this signal had arrived (the terminal hung up),
// unless another one is already waiting.
void endAsOnSignal(int signal);
// Whether the process was continued after a stop, or its terminal resized,
// since the last call.
bool takeContinued();
bool takeResized();

// After the display is gone: when a signal ended the program, ends the
// process by that same signal.
void endBySignal();

}  // namespace vastrel
