#pragma once

#include "adapters/hresult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// A narrow interface shaped like the management calls the adapter operations
// make. Every call reports an hresult, so the operations' steps, log lines and
// result codes are written once and run on any backend: the system's network
// manager or a scripted fake. Releasing an object is destroying it.
//
// Objects are created, used and destroyed on one thread.

// A property value: null, a boolean, a 32-bit integer, a string or an array of
// strings.
using wmi_value =
    std::variant<std::monostate, bool, std::int32_t, std::string, std::vector<std::string>>;

inline bool is_null(const wmi_value& value) {
    return std::holds_alternative<std::monostate>(value);
}

// An instance, a class or a method's parameter object.
class wmi_class_object {
public:
    virtual ~wmi_class_object() = default;
    // Reads a property; a property that exists but has no value gives null.
    virtual hresult get(const std::string& name, wmi_value& value) = 0;
    // The input parameters' signature of a method of this class.
    virtual hresult get_method(const std::string& name,
                               std::unique_ptr<wmi_class_object>& in_signature) = 0;
    // A fresh instance of this class (of a signature: the parameters to fill).
    virtual hresult spawn_instance(std::unique_ptr<wmi_class_object>& instance) = 0;
    virtual hresult put(const std::string& name, const wmi_value& value) = 0;
};

class wmi_enumerator {
public:
    virtual ~wmi_enumerator() = default;
    // The next object, waiting as long as it takes. At the end it succeeds
    // and leaves `object` empty.
    virtual hresult next(std::unique_ptr<wmi_class_object>& object) = 0;
};

// A connected namespace.
class wmi_services {
public:
    virtual ~wmi_services() = default;
    // Applies the call security the operations want; a no-op on some backends.
    virtual hresult set_proxy_blanket() = 0;
    // Runs a query, forward-only and returning at once (flags 0x30). A
    // success may still leave `enumerator` empty.
    virtual hresult exec_query(const std::string& language, const std::string& query,
                               std::unique_ptr<wmi_enumerator>& enumerator) = 0;
    // A class (or an instance) by its path.
    virtual hresult get_object(const std::string& path,
                               std::unique_ptr<wmi_class_object>& object) = 0;
    // Runs a method of the instance at `instance_path`.
    virtual hresult exec_method(const std::string& instance_path, const std::string& method,
                                wmi_class_object* in_parameters,
                                std::unique_ptr<wmi_class_object>& out_parameters) = 0;
};

class wmi_locator {
public:
    virtual ~wmi_locator() = default;
    virtual hresult connect_server(const std::string& name_space,
                                   std::unique_ptr<wmi_services>& services) = 0;
};

// The per-thread set-up around a connection.
class wmi_platform {
public:
    virtual ~wmi_platform() = default;
    // Joins this thread to the service; zero or above (S_FALSE included) must
    // be balanced by one uninitialize.
    virtual hresult initialize() = 0;
    // Process-wide call security; rpc_e_too_late when it was set before.
    virtual hresult initialize_security() = 0;
    virtual hresult create_locator(std::unique_ptr<wmi_locator>& locator) = 0;
    virtual void uninitialize() = 0;
};

// The backend the declarations in adapter_dns.h use: the system's network
// manager. Chosen by the build.
wmi_platform& system_wmi_platform();
