/*
 * Runs a private message bus through a bash launcher and points this process's system bus variable
 * at its socket. start() makes a temporary folder, launches into it and saves the old variable;
 * stop() undoes this. A non-empty folder means there is something to tear down, and a non-empty
 * address means the variable was changed, so stop() also works after a failed start or a second
 * time. enter_private_network() comes before start() when the bus is to run inside the new
 * namespaces, since children inherit them.
 */
#include "testing/nm_standin_fixture.h"

#include "testing/network_namespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* bus_variable = "DBUS_SYSTEM_BUS_ADDRESS";

std::string launcher() {
    return nm_standin::directory() + "/nm-standin";
}

} // namespace

int run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // The pointers borrow from `arguments`, which outlives the spawn; the cast only satisfies
        // the signature of posix_spawnp.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string nm_standin::directory() {
    const char* source = std::getenv("VANTORO_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/testing/nm_standin";
}

std::string nm_standin::start(const std::string& parameters_file) {
    // A second start would otherwise overwrite the folder name, and the first run could no longer
    // be stopped.
    stop();
    char name[] = "/tmp/vantoro-nm-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        return std::string("cannot make a bus folder: ") + std::strerror(errno);
    }
    folder = name;
    std::vector<std::string> command{"/bin/bash", launcher(), "start", folder};
    if (!parameters_file.empty()) {
        command.push_back(parameters_file);
    }
    if (run_program(command) != 0) {
        // stop() clears `folder`, so the name is copied for the message.
        const std::string failed_folder = folder;
        stop();
        return "the stand-in did not start (" + failed_folder + ")";
    }
    address = "unix:path=" + folder + "/bus";
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* current = std::getenv(bus_variable)) {
        had_previous = true;
        previous = current;
    }
    setenv(bus_variable, address.c_str(), 1);
    return {};
}

void nm_standin::stop() {
    if (folder.empty()) {
        return;
    }
    run_program({"/bin/bash", launcher(), "stop", folder});
    // With an error code remove_all reports failure without throwing, which matters because the
    // destructor calls stop().
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
    if (!address.empty()) {
        // A variable that was unset is removed again, not left behind as empty text.
        if (had_previous) {
            setenv(bus_variable, previous.c_str(), 1);
        } else {
            unsetenv(bus_variable);
        }
    }
    address.clear();
    had_previous = false;
}

std::string enter_private_network(const std::string& parameters_file) {
    if (geteuid() != 0) {
        return "needs root to make a network namespace";
    }
    // unshare moves only the calling thread, so threads already running stay in the old network.
    // It must come before the sysfs mount, which shows the namespace it was mounted from.
    if (unshare(CLONE_NEWNET) != 0) {
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    }
    // The adapter layer reads the devices' counters from sysfs.
    if (auto why = use_private_sysfs(); !why.empty()) {
        return why;
    }
    std::vector<std::string> command{"/bin/bash", launcher(), "links"};
    if (!parameters_file.empty()) {
        command.push_back(parameters_file);
    }
    if (run_program(command) != 0) {
        return "could not create the stand-in's interfaces";
    }
    return {};
}
