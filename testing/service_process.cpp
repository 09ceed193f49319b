/*
 * Starts and ends child programs for fixtures, and provides scratch folders and free ports for
 * them. A positive pid_ means a child that has not been reaped, and -1 means none. Each method
 * that reaps the child resets pid_ at once, because the kernel may reuse the number and a later
 * kill could then hit a stranger.
 */
#include "testing/service_process.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

service_process::service_process(const std::vector<std::string>& argv, const std::string& log_path) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // If fork fails, pid_ is -1 and started() reports false; nothing is thrown.
    pid_ = fork();
    if (pid_ == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        const int out = open(log_path.empty() ? "/dev/null" : log_path.c_str(),
                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Both streams share one open file, so their output lands in the log in the order it is
        // written.
        dup2(out, 1);
        dup2(out, 2);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent; wait_exit then reports 127.
        _exit(127);
    }
}

service_process::service_process(service_process&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

service_process& service_process::operator=(service_process&& other) noexcept {
    if (this != &other) {
        // The current child must be ended first, or its pid would be lost and it would never be
        // reaped.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

service_process::~service_process() {
    stop();
}

bool service_process::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // WNOHANG returns 0 while the child runs. Once this call has reaped it, the exit status is
    // gone and wait_exit returns -1.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int service_process::wait_exit() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void service_process::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // 100 polls, 20 ms apart, allow about two seconds for an orderly exit.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

temporary_folder::temporary_folder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantoro-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

temporary_folder::~temporary_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string temporary_folder::write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is flushed before
    // the path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

unsigned short free_loopback_port(int socket_type) {
    const int fd = socket(AF_INET, socket_type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}
