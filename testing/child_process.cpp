/*
 * Starts programs with their output on pipes, and runs a check in a forked child that can open no
 * descriptor. Standard output is read only when a line is asked for, while waiting also collects
 * standard error, so a child that writes much there does not block on a full pipe. Once wait has
 * collected the exit status, the reaped flag keeps the other methods from using the process id
 * again.
 */
#include "testing/child_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int remaining_ms(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Clamped because poll takes a negative time-out as no limit. Less than a millisecond left
    // also counts as 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

child_process::child_process(const std::vector<std::string>& argv) {
    int output[2];
    int error[2];
    // O_CLOEXEC closes these ends in a started program, so no child holds a stray write end that
    // would delay the end of output. The copies made by dup2 lack the flag and stay open.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The pointers borrow the strings of argv, which must not be empty: its first entry is the
    // path to run, without a search in PATH.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        const int no_input = ::open("/dev/null", O_RDONLY);
        ::dup2(no_input, STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(error[1]);
    output_fd = output[0];
    error_fd = error[0];
}

child_process::~child_process() {
    // SIGKILL cannot be caught, so the blocking waitpid behind it comes to an end.
    if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(output_fd);
    ::close(error_fd);
}

std::optional<std::string> child_process::read_output_line(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the pipe is polled, since one read may bring several
        // lines: after "a\nb\n" the next call returns b without reading. A part without a newline
        // stays buffered for a later call.
        const auto newline = output_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = output_buffer.substr(0, newline);
            output_buffer.erase(0, newline + 1);
            return line;
        }
        pollfd readable{output_fd, POLLIN, 0};
        if (::poll(&readable, 1, remaining_ms(until)) <= 0) {
            return std::nullopt;
        }
        char buffer[1024];
        const ssize_t got = ::read(output_fd, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        output_buffer.append(buffer, static_cast<std::size_t>(got));
    }
}

void child_process::send_signal(int signal_number) {
    // Once reaped, the pid may already belong to another process.
    if (!reaped) {
        ::kill(pid, signal_number);
    }
}

std::optional<int> child_process::wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reaped) {
            return exit_status;
        }
        const pid_t done = ::waitpid(pid, &exit_status, WNOHANG);
        if (done == pid) {
            reaped = true;
            // Collects what the child wrote just before it ended and is still in the pipe.
            drain_errors(0);
            continue;
        }
        if (remaining_ms(until) == 0) {
            return std::nullopt;
        }
        // Doubles as the pause between two looks at the child, up to 10 ms when nothing is
        // written.
        drain_errors(10);
    }
}

std::string child_process::error_output() {
    drain_errors(0);
    return errors;
}

void child_process::drain_errors(int timeout_ms) {
    pollfd readable{error_fd, POLLIN, 0};
    while (::poll(&readable, 1, timeout_ms) > 0) {
        char buffer[1024];
        const ssize_t got = ::read(error_fd, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        errors.append(buffer, static_cast<std::size_t>(got));
        // Only the first poll may wait; after that, just what is ready is taken.
        timeout_ms = 0;
    }
}

std::string built_program(const std::string& relative_path) {
    const char* binary_dir = std::getenv("VANTORO_BINARY_DIR");
    if (binary_dir == nullptr) {
        throw std::runtime_error("VANTORO_BINARY_DIR is not set");
    }
    return std::string(binary_dir) + "/" + relative_path;
}

std::string check_without_free_descriptors(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) {
        return "fork failed";
    }
    if (child == 0) {
        rlimit none{};
        getrlimit(RLIMIT_NOFILE, &none);
        // Descriptors already open keep working, but opening a new one fails. The limit belongs to
        // the child, so the parent is not affected.
        none.rlim_cur = 0;
        if (setrlimit(RLIMIT_NOFILE, &none) != 0) {
            _exit(2);
        }
        // _exit skips the exit handlers and static destructors inherited from the parent. Status 1
        // means the check failed, 2 that it never ran.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return "the child did not end normally";
    }
    switch (WEXITSTATUS(status)) {
    case 0:
        return {};
    case 2:
        return "the descriptor limit could not be set";
    default:
        return "the check did not hold";
    }
}
