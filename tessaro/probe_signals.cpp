#include "tessaro/probe_signals.h"

#include "probe/probe_timing.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

bool console_program = false;

// What the watcher thread hands to the run. Only atomics cross the threads:
// the watcher never touches the run's configuration or its files.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
std::atomic<unsigned> statistics_requests{0};
// Readable after an event, so that the run's waits end at once to act on it.
int wake_descriptor = -1;

void wake_the_run() {
    if (wake_descriptor >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_descriptor, &one, sizeof one);
    }
}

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
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    // A signal whose default action is to be ignored cannot get here.
    _exit(128 + signal_number);
}

// How long the run has, after a stop event, to end on its own.
constexpr std::int64_t stop_grace_ns = 2'000'000'000;

// Waits for the next console signal; after a stop event, only until the
// grace period ends, and then the signal ends the process as it always did:
// a run held up where it cannot see the stop (a write to a full pipe, a slow
// connect to a SOCKS server) must not keep the process alive.
int next_signal(const sigset_t& set, std::int64_t grace_end) {
    for (;;) {
        if (!stop_requested.load()) {
            int signal_number = 0;
            if (sigwait(&set, &signal_number) == 0) {
                return signal_number;
            }
            continue;
        }
        const std::int64_t left = grace_end - system_probe_timing().now_ns();
        if (left <= 0) {
            die_by(stop_signal.load());
        }
        const timespec wait{static_cast<time_t>(left / 1'000'000'000),
                            static_cast<long>(left % 1'000'000'000)};
        const int signal_number = sigtimedwait(&set, nullptr, &wait);
        if (signal_number > 0) {
            return signal_number;
        }
    }
}

void* watch_signals(void*) {
    const sigset_t set = console_signals();
    std::int64_t grace_end = 0;
    for (;;) {
        const int signal_number = next_signal(set, grace_end);
        const console_event event = event_of(signal_number);
        if (event == console_event::closing) {
            // The signal itself, not SIGTERM for SIGHUP, ends the process.
            int none = 0;
            stop_signal.compare_exchange_strong(none, signal_number);
        }
        if (!console_control_handler(event)) {
            grace_end = system_probe_timing().now_ns() + stop_grace_ns;
        }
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
    const sigset_t set = console_signals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        return error;
    }
    static int start_error = [] {
        // Without a descriptor the run sees an event only when its wait ends;
        // the grace period still ends the process in time.
        wake_descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
        wake_the_run();
        return true;
    }
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal_of(event));
    if (stop_requested.exchange(true)) {
        // The run has not ended since the first stop event: do not wait for
        // it a second time.
        die_by(stop_signal.load());
    }
    wake_the_run();
    return false;
}

const std::atomic<bool>* console_stop_flag() {
    return console_program ? &stop_requested : nullptr;
}

std::atomic<unsigned>* console_statistics_requests() {
    return console_program ? &statistics_requests : nullptr;
}

int console_wake_descriptor() {
    return console_program ? wake_descriptor : -1;
}

const char* console_stop_line() {
    if (!console_program || !stop_requested.load()) {
        return nullptr;
    }
    return stop_signal.load() == SIGINT ? "Get Control-C.\n" : "Get closing signal.\n";
}

void end_console_program() {
    if (console_program && stop_requested.load()) {
        std::fflush(nullptr);
        die_by(stop_signal.load());
    }
}
