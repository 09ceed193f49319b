#pragma once

// The console's stop keys, as signals: SIGINT is Ctrl-C, SIGQUIT is
// Ctrl-Break, SIGTERM and SIGHUP are the closing events.
enum class console_event { control_c, control_break, closing };

// Routes the four signals to `console_control_handler` from a watcher thread
// of its own, so that the handler may print freely and a blocked `recv` is
// never interrupted. The signals are blocked in the calling thread (and the
// threads it starts later). Safe to call for every run. Returns 0 or errno.
int install_console_control_handler();

// Prints the event's line and the statistics of the current run. Returns
// true when the event is handled and the run goes on (Ctrl-Break); otherwise
// the result file is closed and the caller lets the signal's default action
// end the process.
bool console_control_handler(console_event event);
