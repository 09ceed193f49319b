#include "adapters/linux/nm_bus.h"

#include <cerrno>

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

hresult hresult_from_errno(int error_number) {
    switch (error_number) {
    case ETIMEDOUT:
        return hr::timeout;
    case EACCES:
    case EPERM:
        return hr::e_accessdenied;
    case ENOMEM:
        return hr::e_outofmemory;
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENOTCONN:
    case ENXIO:
    case EHOSTDOWN:
        return hr::wbem_e_transport_failure;
    default:
        return hr::wbem_e_failed;
    }
}

} // namespace

hresult hresult_from_bus_error(int error_number, std::string_view name) {
    struct name_rule {
        std::string_view tail;
        hresult status;
    };
    static constexpr name_rule rules[] = {
        {".PermissionDenied", hr::e_accessdenied},
        {"org.freedesktop.DBus.Error.AccessDenied", hr::e_accessdenied},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", hr::e_accessdenied},
        {"org.freedesktop.DBus.Error.NoReply", hr::timeout},
        {"org.freedesktop.DBus.Error.Timeout", hr::timeout},
        {"org.freedesktop.DBus.Error.TimedOut", hr::timeout},
        {"org.freedesktop.DBus.Error.UnknownObject", hr::wbem_e_not_found},
        {"org.freedesktop.DBus.Error.UnknownMethod", hr::wbem_e_not_found},
        {"org.freedesktop.DBus.Error.UnknownInterface", hr::wbem_e_not_found},
        {"org.freedesktop.DBus.Error.UnknownProperty", hr::wbem_e_not_found},
        {"org.freedesktop.DBus.Error.InvalidArgs", hr::wbem_e_invalid_parameter},
        {".InvalidConnection", hr::wbem_e_invalid_parameter},
        {".InvalidProperty", hr::wbem_e_invalid_parameter},
        {".InvalidSetting", hr::wbem_e_invalid_parameter},
        {"org.freedesktop.DBus.Error.ServiceUnknown", hr::wbem_e_transport_failure},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", hr::wbem_e_transport_failure},
        {"org.freedesktop.DBus.Error.Disconnected", hr::wbem_e_transport_failure},
        {"org.freedesktop.DBus.Error.NoMemory", hr::e_outofmemory},
    };
    for (const auto& rule : rules) {
        if (!name.empty() && ends_with(name, rule.tail)) {
            return rule.status;
        }
    }
    return hresult_from_errno(error_number < 0 ? -error_number : error_number);
}

hresult nm_bus::open(std::unique_ptr<nm_bus>& out, std::atomic<unsigned>* call_counter) {
    sd_bus* raw = nullptr;
    const int r = sd_bus_open_system(&raw);
    if (r < 0) {
        return hresult_from_bus_error(r, {});
    }
    out.reset(new nm_bus(sd_bus_handle(raw), call_counter));
    return hr::ok;
}

bus_reply nm_bus::call(const std::string& path, const char* interface, const char* member,
                       const std::vector<dbus_value>& arguments, bus_call_options options) {
    bus_reply reply;
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw, nm_service, path.c_str(), interface,
                                           member);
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
        reply.status = hresult_from_bus_error(r, {});
        return reply;
    }
    if (call_counter != nullptr) {
        call_counter->fetch_add(1, std::memory_order_relaxed);
    }
    sd_bus_error_holder error;
    sd_bus_message* raw_answer = nullptr;
    r = sd_bus_call(bus.get(), message.get(), static_cast<std::uint64_t>(options.timeout.count()),
                    error.get(), &raw_answer);
    sd_bus_message_handle answer(raw_answer);
    if (r < 0) {
        reply.error_name = error.get()->name != nullptr ? error.get()->name : "";
        reply.status = hresult_from_bus_error(r, reply.error_name);
        return reply;
    }
    r = read_dbus_values(answer.get(), reply.values);
    if (r < 0) {
        reply.values.clear();
        reply.status = hr::wbem_e_failed;
    }
    return reply;
}

bus_reply nm_bus::get_property(const std::string& path, const char* interface, const char* name) {
    bus_reply reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                           {dbus_string(interface), dbus_string(name)});
    if (!failed(reply.status)) {
        if (reply.values.size() != 1) {
            reply.values.clear();
            reply.status = hr::wbem_e_failed;
        } else {
            dbus_value content = unwrap_variant(reply.values[0]);
            reply.values[0] = std::move(content);
        }
    }
    return reply;
}

bus_reply nm_bus::get_all(const std::string& path, const char* interface) {
    bus_reply reply =
        call(path, "org.freedesktop.DBus.Properties", "GetAll", {dbus_string(interface)});
    if (!failed(reply.status) &&
        (reply.values.size() != 1 || reply.values[0].signature != "a{sv}")) {
        reply.values.clear();
        reply.status = hr::wbem_e_failed;
    }
    return reply;
}
