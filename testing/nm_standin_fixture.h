#pragma once

#include <string>
#include <vector>

// Starts Vantoro's NetworkManager stand-in (testing/nm_standin/) on a private
// bus and points DBUS_SYSTEM_BUS_ADDRESS at it for the life of the object, so
// that code opening "the system bus" talks to the stand-in and never to the
// machine's real one. Needs VANTORO_SOURCE_DIR (set for every test by CTest).
class nm_standin {
public:
    nm_standin() = default;
    nm_standin(const nm_standin&) = delete;
    nm_standin& operator=(const nm_standin&) = delete;
    ~nm_standin() { stop(); }

    // Starts the bus and the stand-in with the devices of `parameters_file`
    // (six_devices.json when empty) and waits until the stand-in answers.
    // Returns an empty string, or why it could not start.
    std::string start(const std::string& parameters_file = {});
    // Stops both processes, removes the bus folder and restores the variable.
    void stop();

    const std::string& bus_address() const { return address; }

    // The folder holding the template, the bus config and the launcher.
    static std::string directory();

private:
    std::string folder;
    std::string address;
    bool had_previous = false;
    std::string previous;
};

// Moves the calling process into a fresh network namespace of its own (this
// needs root) with lo up and the stand-in's device interfaces created, so that
// interface indexes resolve without touching the machine's real interfaces,
// and into a mount namespace whose sysfs shows those interfaces.
// Returns an empty string, or why not (tests then skip and say so).
std::string enter_private_network(const std::string& parameters_file = {});

// Runs a program with these arguments (no shell), standard input from
// /dev/null, and returns its exit status, or -1 when it could not run.
int run_program(const std::vector<std::string>& arguments);
