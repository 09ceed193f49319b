/*
 * Turns console signals into flags that a run can poll. install_console_control_handler blocks the
 * signals and starts one watcher thread, which takes them with sigwait and passes them to
 * console_control_handler. A first stop event sets a flag, a second ends the process at once, and
 * end_console_program lets a run that stopped in order die by the same signal.
 */
#include "probe/probe_signals.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Not atomic, so set it before other threads read it.
bool console_program = false;

// What the watcher thread hands to the run. Only atomics cross the threads:
// the watcher never touches the run's configuration or its files.
std::atomic<bool> stop_requested{false};
// Zero means none yet; the compare-exchanges let the first stop signal win.
std::atomic<int> stop_signal{0};
std::atomic<unsigned> statistics_requests{0};

// Blocking and waiting share this set: a signal that is waited for but not blocked could take its
// default action instead.
sigset_t console_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

console_event event_of(int signal_number) {
    switch (signal_number) {
    case SIGINT:
        return console_event::control_c;
    case SIGQUIT:
        return console_event::control_break;
    default:
        return console_event::closing;
    }
}

int signal_of(console_event event) {
    switch (event) {
    case console_event::control_c:
        return SIGINT;
    case console_event::control_break:
        return SIGQUIT;
    case console_event::closing:
        break;
    }
    return SIGTERM;
}

[[noreturn]] void die_by(int signal_number) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::signal(signal_number, SIG_DFL);
    // The watcher runs with these signals blocked, so without this the raised signal would stay
    // pending.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    // A signal whose default action is to be ignored cannot get here.
    _exit(128 + signal_number);
}

void* watch_signals(void*) {
    const sigset_t set = console_signals();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) {
            continue;
        }
        const console_event event = event_of(signal_number);
        if (event == console_event::closing) {
            // The signal itself, not SIGTERM for SIGHUP, ends the process.
            int none = 0;
            // Recorded before the handler runs, whose own exchange would otherwise store SIGTERM
            // for a SIGHUP.
            stop_signal.compare_exchange_strong(none, signal_number);
        }
        console_control_handler(event);
    }
    return nullptr;
}

} // namespace

void set_console_program(bool console) {
    console_program = console;
}

int install_console_control_handler() {
    if (!console_program) {
        return 0;
    }
    // Blocked before the thread starts, because new threads inherit the mask.
    const sigset_t set = console_signals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        return error;
    }
    // The static runs this once per process; later runs share the watcher, or get the same error.
    static int start_error = [] {
        pthread_t watcher;
        const int error = pthread_create(&watcher, nullptr, watch_signals, nullptr);
        if (error == 0) {
            pthread_detach(watcher);
        }
        return error;
    }();
    return start_error;
}

bool console_control_handler(console_event event) {
    if (event == console_event::control_break) {
        statistics_requests.fetch_add(1);
        return true;
    }
    int none = 0;
    // Stored before the flag, so whoever sees the flag set also finds a signal number.
    stop_signal.compare_exchange_strong(none, signal_of(event));
    if (stop_requested.exchange(true)) {
        // The run has not ended since the first stop event: do not wait for
        // it a second time.
        die_by(stop_signal.load());
    }
    return false;
}

const std::atomic<bool>* console_stop_flag() {
    return console_program ? &stop_requested : nullptr;
}

std::atomic<unsigned>* console_statistics_requests() {
    return console_program ? &statistics_requests : nullptr;
}

const char* console_stop_line() {
    if (!console_program || !stop_requested.load()) {
        return nullptr;
    }
    return stop_signal.load() == SIGINT ? "Get Control-C.\n" : "Get closing signal.\n";
}

void end_console_program() {
    if (console_program && stop_requested.load()) {
        // Death by a signal skips the flush that a normal exit does.
        std::fflush(nullptr);
        die_by(stop_signal.load());
    }
}
