/*
 * Sends blocking D-Bus method calls over one system bus connection and turns each result into a
 * bus_reply holding either decoded values or a fault with its text. Property reads go through the
 * same call path and then check the shape of the answer, so a successful reply can be indexed
 * without another size check. Failures pass through one mapping that tries the D-Bus error name
 * first and the errno second.
 */
#include "adapters/linux/nm_bus.h"

#include <cerrno>
#include <cstring>

namespace {

// The size test must come first: with a longer tail the unsigned subtraction would wrap and substr
// would throw.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

adapter_fault fault_from_errno(int error_number) {
    switch (error_number) {
    case ETIMEDOUT:
        return adapter_fault::no_answer;
    case EACCES:
    case EPERM:
        return adapter_fault::access_refused;
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENOTCONN:
    case EHOSTDOWN:
        return adapter_fault::bus_unreachable;
    case ENXIO:
        return adapter_fault::device_gone;
    default:
        return adapter_fault::failed;
    }
}

} // namespace

// Accepts errno values of either sign, since sd-bus returns them negated: -EACCES with an empty
// name becomes access_refused.
adapter_fault fault_from_bus_error(int error_number, std::string_view name) {
    struct name_rule {
        std::string_view tail;
        adapter_fault fault;
    };
    // Matched as name endings, first hit wins. An entry starting with a dot covers that error
    // under any prefix, so "org.freedesktop.NetworkManager.UnknownDevice" gives device_gone. Names
    // not listed fall through to the errno.
    static constexpr name_rule rules[] = {
        {".PermissionDenied", adapter_fault::access_refused},
        {"org.freedesktop.DBus.Error.AccessDenied", adapter_fault::access_refused},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
         adapter_fault::access_refused},
        {"org.freedesktop.DBus.Error.NoReply", adapter_fault::no_answer},
        {"org.freedesktop.DBus.Error.Timeout", adapter_fault::no_answer},
        {"org.freedesktop.DBus.Error.TimedOut", adapter_fault::no_answer},
        {"org.freedesktop.DBus.Error.UnknownObject", adapter_fault::device_gone},
        {".UnknownDevice", adapter_fault::device_gone},
        {".NotActive", adapter_fault::not_connected},
        {"org.freedesktop.DBus.Error.ServiceUnknown", adapter_fault::bus_unreachable},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", adapter_fault::bus_unreachable},
        {"org.freedesktop.DBus.Error.Disconnected", adapter_fault::bus_unreachable},
    };
    for (const auto& rule : rules) {
        if (!name.empty() && ends_with(name, rule.tail)) {
            return rule.fault;
        }
    }
    return fault_from_errno(error_number < 0 ? -error_number : error_number);
}

// Writes detail only on failure. On success the returned object owns the connection.
std::unique_ptr<nm_bus> nm_bus::open(std::string& detail) {
    sd_bus* raw = nullptr;
    const int r = sd_bus_open_system(&raw);
    if (r < 0) {
        detail = std::string("cannot open the system bus: ") + std::strerror(-r);
        return nullptr;
    }
    return std::unique_ptr<nm_bus>(new nm_bus(sd_bus_handle(raw)));
}

// The first negative r stops the building of the message, and the later steps are skipped. Faults
// are returned in the reply, with values left empty.
bus_reply nm_bus::call(const std::string& path, const char* interface, const char* member,
                       const std::vector<dbus_value>& arguments, bus_call_options options) {
    bus_reply reply;
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw, options.destination, path.c_str(),
                                           interface, member);
    // Owned before r is tested, so the early return below also releases a partly built message.
    sd_bus_message_handle message(raw);
    if (r >= 0 && options.interactive) {
        r = sd_bus_message_set_allow_interactive_authorization(message.get(), 1);
    }
    for (const auto& argument : arguments) {
        if (r < 0) {
            break;
        }
        r = append_dbus_value(message.get(), argument);
    }
    if (r < 0) {
        reply.fault = fault_from_bus_error(r, {});
        reply.detail = std::strerror(-r);
        return reply;
    }
    // Counted once the message is complete, so calls that fail or time out count too, but ones
    // that could not be built do not.
    ++sent;
    sd_bus_error_holder error;
    sd_bus_message* raw_answer = nullptr;
    r = sd_bus_call(bus.get(), message.get(), static_cast<std::uint64_t>(options.timeout.count()),
                    error.get(), &raw_answer);
    sd_bus_message_handle answer(raw_answer);
    if (r < 0) {
        const sd_bus_error* e = error.get();
        reply.error_name = e->name != nullptr ? e->name : "";
        // The name is kept separately in error_name because callers tell apart errors that share a
        // fault; without a name the errno text stands in.
        reply.detail = reply.error_name.empty() ? std::strerror(-r) : reply.error_name;
        if (e->message != nullptr && *e->message != '\0') {
            reply.detail += std::string(": ") + e->message;
        }
        reply.fault = fault_from_bus_error(r, reply.error_name);
        return reply;
    }
    r = read_dbus_values(answer.get(), reply.values);
    if (r < 0) {
        // Drops values decoded before the failure, so no caller sees half a reply.
        reply.values.clear();
        reply.fault = adapter_fault::failed;
        reply.detail = "unreadable reply";
    }
    return reply;
}

bus_reply nm_bus::get_property(const std::string& path, const char* interface, const char* name) {
    bus_reply reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                           {dbus_string(interface), dbus_string(name)});
    if (reply.ok()) {
        if (reply.values.size() != 1) {
            reply.values.clear();
            reply.fault = adapter_fault::failed;
            reply.detail = "unexpected reply";
        } else {
            // Copied out before the assignment, because the unwrapped value lives inside the
            // element being overwritten.
            dbus_value content = unwrap_variant(reply.values[0]);
            reply.values[0] = std::move(content);
        }
    }
    return reply;
}

bus_reply nm_bus::get_all(const std::string& path, const char* interface) {
    bus_reply reply =
        call(path, "org.freedesktop.DBus.Properties", "GetAll", {dbus_string(interface)});
    // The signature is checked as well as the count, so callers can look up keys in values[0]
    // directly.
    if (reply.ok() && (reply.values.size() != 1 || reply.values[0].signature != "a{sv}")) {
        reply.values.clear();
        reply.fault = adapter_fault::failed;
        reply.detail = "unexpected reply";
    }
    return reply;
}
