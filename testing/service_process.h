#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program a test fixture starts and owns: it is stopped (SIGTERM, then
// SIGKILL after a grace period) and reaped when the object goes away.
class service_process {
public:
    service_process() = default;
    // Starts `argv[0]` (a full path) with the given arguments; standard input
    // is /dev/null, standard output and error go to `log_path` when given.
    service_process(const std::vector<std::string>& argv, const std::string& log_path);
    service_process(service_process&& other) noexcept;
    service_process& operator=(service_process&& other) noexcept;
    service_process(const service_process&) = delete;
    service_process& operator=(const service_process&) = delete;
    ~service_process();

    bool started() const { return pid_ > 0; }
    // Waits for the program to exit on its own and returns its exit code
    // (128 + the signal when a signal ended it).
    int wait_exit();
    // True while the program has not exited.
    bool running();
    void stop();

private:
    pid_t pid_ = -1;
};

// A private temporary folder, removed with everything in it.
class temporary_folder {
public:
    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    const std::string& path() const { return path_; }
    // Writes `text` to the file `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

// A loopback port that was free a moment ago, for programs that cannot be
// told to bind port 0. Callers retry when the program then fails to bind it.
unsigned short free_loopback_port(int socket_type);
