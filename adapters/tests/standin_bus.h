#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <systemd/sd-bus.h>

// Test-side calls to the stand-in's own controls on the private bus (the
// mock interface of /org/freedesktop), kept apart from the code under test.
class standin_controls {
public:
    // Connects only where a private bus was exported, never to the machine's.
    standin_controls() {
        if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr) {
            sd_bus_open_system(&bus);
        }
    }
    standin_controls(const standin_controls&) = delete;
    standin_controls& operator=(const standin_controls&) = delete;
    ~standin_controls() { sd_bus_flush_close_unref(bus); }

    // Stored settings, applied settings, nameservers and write counts of a device.
    nlohmann::json dump_device(int number) {
        const std::string path =
            "/org/freedesktop/NetworkManager/Devices/" + std::to_string(number);
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const char* text = nullptr;
        nlohmann::json result;
        if (call("DumpDevice", &error, &reply, "s", path.c_str()) >= 0 &&
            sd_bus_message_read(reply, "s", &text) >= 0) {
            result = nlohmann::json::parse(text);
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return result;
    }
    bool refuse_writes(bool refuse) { return simple("SetRefuseWrites", "b", refuse ? 1 : 0); }
    bool update2_missing(bool missing) { return simple("SetUpdate2Missing", "b", missing ? 1 : 0); }
    bool write_delay(double seconds) { return simple("SetWriteDelay", "d", seconds); }
    bool checkpoint_delay(double seconds) { return simple("SetCheckpointDelay", "d", seconds); }
    // One of the boolean controls (SetRefuseCheckpoint, SetRefuseRollback, ...).
    bool set(const char* control, bool on) { return simple(control, "b", on ? 1 : 0); }
    bool remove_device(const std::string& path) {
        return simple("RemoveDevice", "s", path.c_str());
    }
    // A checkpoint on the device as a writer that ended (or another tool)
    // leaves it; its path, or "" when the stand-in refused.
    std::string leave_checkpoint(int number, std::uint32_t timeout_s) {
        const std::string device =
            "/org/freedesktop/NetworkManager/Devices/" + std::to_string(number);
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const char* path = nullptr;
        std::string result;
        if (call("LeaveCheckpoint", &error, &reply, "su", device.c_str(), timeout_s) >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0) {
            result = path;
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return result;
    }
    // Ends a checkpoint through the manager's own CheckpointDestroy.
    bool destroy_checkpoint(const std::string& path) {
        if (bus == nullptr) {
            return false;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r =
            sd_bus_call_method(bus, "org.freedesktop.NetworkManager",
                               "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                               "CheckpointDestroy", &error, nullptr, "o", path.c_str());
        sd_bus_error_free(&error);
        return r >= 0;
    }

private:
    template <typename... A>
    int call(const char* member, sd_bus_error* error, sd_bus_message** reply, const char* types,
             A... arguments) {
        if (bus == nullptr) {
            return -ENOTCONN;
        }
        return sd_bus_call_method(bus, "org.freedesktop.NetworkManager", "/org/freedesktop",
                                  "org.freedesktop.DBus.Mock", member, error, reply, types,
                                  arguments...);
    }
    template <typename A> bool simple(const char* member, const char* types, A argument) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = call(member, &error, nullptr, types, argument);
        sd_bus_error_free(&error);
        return r >= 0;
    }

    sd_bus* bus = nullptr;
};
