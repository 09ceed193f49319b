/*
 * Ties sd-bus connections, messages and errors to C++ scope, so that an early return releases them
 * too.
 */
#pragma once

#include <memory>
#include <systemd/sd-bus.h>

// Owning handles for sd-bus objects; each frees its object exactly once.
struct sd_bus_closer {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct sd_bus_message_releaser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using sd_bus_handle = std::unique_ptr<sd_bus, sd_bus_closer>;
using sd_bus_message_handle = std::unique_ptr<sd_bus_message, sd_bus_message_releaser>;

// Not copyable, because two holders of one error would both free its strings. get() lends the
// address for sd-bus to fill.
class sd_bus_error_holder {
public:
    sd_bus_error_holder() = default;
    sd_bus_error_holder(const sd_bus_error_holder&) = delete;
    sd_bus_error_holder& operator=(const sd_bus_error_holder&) = delete;
    ~sd_bus_error_holder() { sd_bus_error_free(&error); }
    sd_bus_error* get() { return &error; }

private:
    sd_bus_error error = SD_BUS_ERROR_NULL;
};
