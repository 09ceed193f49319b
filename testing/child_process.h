#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program a test starts, with its standard output and error read through
// pipes. The destructor ends a child still running (SIGKILL) and reaps it.
class child_process {
public:
    explicit child_process(const std::vector<std::string>& argv);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // The next line of standard output, without its newline; nullopt when the
    // output ends or nothing comes within `timeout`.
    std::optional<std::string> read_output_line(std::chrono::milliseconds timeout);
    void send_signal(int signal_number);
    // Waits for the child to end and returns its exit status as waitpid gives
    // it (again on later calls); nullopt when it is still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Everything the child wrote to standard error; complete once it has ended.
    std::string error_output();

private:
    void drain_errors(int timeout_ms);

    pid_t pid = -1;
    int output_fd = -1;
    int error_fd = -1;
    std::string output_buffer;
    std::string errors;
    bool reaped = false;
    int exit_status = 0;
};

// Path of a program built by the project, from VANTORO_BINARY_DIR.
std::string built_program(const std::string& relative_path);

// Runs `check` in a forked child whose descriptor limit is 0, so that no
// socket or file can be opened, and returns what the child found: the check's
// answer, or a text saying why it could not run. Empty means the check held.
std::string check_without_free_descriptors(const std::function<bool()>& check);
