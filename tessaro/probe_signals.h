#pragma once

#include <atomic>

// The console's stop keys, as signals: SIGINT is Ctrl-C, SIGQUIT is
// Ctrl-Break, SIGTERM and SIGHUP are the closing events.
enum class console_event { control_c, control_break, closing };

// Declares the process a console program (tessaro). Only then do the stop
// keys belong to the probe: a program with a window keeps its own handling of
// these signals, as a Windows program without a console gets no console
// events at all.
void set_console_program(bool console);

// In a console program, routes the four signals to `console_control_handler`
// from a watcher thread of its own, so that a blocked wait is never
// interrupted. The signals are blocked in the calling thread (and the threads
// it starts later). Elsewhere it does nothing. Safe to call for every run.
// Returns 0 or errno.
int install_console_control_handler();

// Records the event for the run, which acts on it on its own thread at its
// next wait: Ctrl-Break asks for the statistics and the run goes on; the
// other events ask the run to stop, print the event's line and the
// statistics and close the result file, after which `end_console_program`
// lets the signal end the process. Returns true for Ctrl-Break. A second stop
// event, when the first has not ended the process, ends it at once.
bool console_control_handler(console_event event);

// The stop flag and the count of unanswered Ctrl-Break presses of a console
// program; null elsewhere.
const std::atomic<bool>* console_stop_flag();
std::atomic<unsigned>* console_statistics_requests();

// Readable after a console event, until the run drains it; -1 elsewhere.
int console_wake_descriptor();

// The line that tells which event stopped the run ("Get Control-C.\n"), or
// null when no console event did.
const char* console_stop_line();

// When a stop event was recorded, ends the process with that signal's own
// default action, as if the handler had not been there. Otherwise returns.
void end_console_program();
