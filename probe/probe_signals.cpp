#include "probe/probe_signals.h"

#include "probe/probe_config.h"
#include "probe/probe_output.h"
#include "probe/probe_run.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <signal.h>

namespace {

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

void* watch_signals(void*) {
    const sigset_t set = console_signals();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) {
            continue;
        }
        if (console_control_handler(event_of(signal_number))) {
            continue;
        }
        // Not handled: the signal's own default action ends the process.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal_number);
        ::signal(signal_number, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal_number);
    }
    return nullptr;
}

} // namespace

int install_console_control_handler() {
    const sigset_t set = console_signals();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        return error;
    }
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
    auto& config = current_probe_config();
    switch (event) {
    case console_event::control_c:
        probe_print("Get Control-C.\n");
        break;
    case console_event::control_break:
        probe_print("Get Control-Break.\n");
        print_statistics(config);
        std::fflush(nullptr);
        return true;
    case console_event::closing:
        probe_print("Get closing signal.\n");
        break;
    }
    print_statistics(config);
    if (config.output_file != nullptr) {
        std::fclose(config.output_file);
        config.output_file = nullptr;
    }
    std::fflush(nullptr);
    return false;
}
