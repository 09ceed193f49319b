/*
 * Answers the small part of the WMI adapter configuration interface that the program needs by
 * calling NetworkManager over D-Bus. A locator accepts one namespace and opens a bus for the
 * services object it hands out, which owns that bus. A query collects the device paths and gives
 * them to an enumerator, which builds one adapter object per step on the borrowed bus, so the
 * services object must outlive the enumerator. A write goes from class object to method signature
 * to parameter object, and exec_method then turns the stored texts into addresses for
 * write_device_dns.
 */
#include "adapters/linux/nm_wmi_backend.h"

#include "adapters/linux/nm_objects.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace {

constexpr const char* configuration_class = "Win32_NetworkAdapterConfiguration";
constexpr const char* set_dns_method = "SetDNSServerSearchOrder";
constexpr const char* dns_parameter = "DNSServerSearchOrder";

// Texts of different length are unequal. The casts matter because tolower is undefined for a
// negative char, which a byte above 127 is where char is signed.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The filled-in parameters of a method call.
class nm_parameters final : public wmi_class_object {
public:
    // Fails until put has stored the name, which is how exec_method notices a call whose parameter
    // was never filled in.
    hresult get(const std::string& name, wmi_value& value) override {
        const auto found = values.find(name);
        if (found == values.end()) {
            return hr::wbem_e_not_found;
        }
        value = found->second;
        return hr::ok;
    }
    hresult get_method(const std::string&, std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    hresult spawn_instance(std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    hresult put(const std::string& name, const wmi_value& value) override {
        // A misspelt parameter name fails here, at the put, instead of being stored and then
        // missed by exec_method.
        if (name != dns_parameter) {
            return hr::wbem_e_not_found;
        }
        values[name] = value;
        return hr::ok;
    }

private:
    std::map<std::string, wmi_value> values;
};

// The input signature of the one method the backend offers.
class nm_method_signature final : public wmi_class_object {
public:
    hresult get(const std::string&, wmi_value&) override { return hr::wbem_e_not_found; }
    hresult get_method(const std::string&, std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    // Each call gives a fresh, empty parameter object, so two method calls never share values.
    hresult spawn_instance(std::unique_ptr<wmi_class_object>& instance) override {
        instance = std::make_unique<nm_parameters>();
        return hr::ok;
    }
    hresult put(const std::string&, const wmi_value&) override {
        return hr::wbem_e_invalid_operation;
    }
};

// Leads only to the method signature; it has no properties and no instances. The method name must
// match exactly, case included.
class nm_configuration_class final : public wmi_class_object {
public:
    hresult get(const std::string&, wmi_value&) override { return hr::wbem_e_not_found; }
    hresult get_method(const std::string& name,
                       std::unique_ptr<wmi_class_object>& in_signature) override {
        if (name != set_dns_method) {
            return hr::wbem_e_invalid_method;
        }
        in_signature = std::make_unique<nm_method_signature>();
        return hr::ok;
    }
    hresult spawn_instance(std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    hresult put(const std::string&, const wmi_value&) override {
        return hr::wbem_e_invalid_operation;
    }
};

class nm_enumerator final : public wmi_enumerator {
public:
    nm_enumerator(nm_bus& connection, std::vector<std::string> device_paths)
        : bus(connection), paths(std::move(device_paths)) {}

    // The end of the list is ok with a null object, not an error code, so a caller has to test the
    // object to stop.
    hresult next(std::unique_ptr<wmi_class_object>& object) override {
        object.reset();
        if (position < paths.size()) {
            object = std::make_unique<nm_adapter_object>(bus, paths[position++]);
        }
        return hr::ok;
    }

private:
    // Borrowed from the nm_services that made this enumerator.
    nm_bus& bus;
    std::vector<std::string> paths;
    std::size_t position = 0;
};

// "Win32_NetworkAdapterConfiguration.index=N" -> N.
std::optional<std::uint32_t> device_number_of(std::string_view path) {
    const std::string_view prefix = ".index=";
    if (!path.starts_with(configuration_class)) {
        return std::nullopt;
    }
    path.remove_prefix(std::string_view(configuration_class).size());
    // The <= also refuses a path with nothing after the equals sign. For
    // "Win32_NetworkAdapterConfiguration.Index=7" the rest is ".Index=7", 8 characters against a
    // prefix of 7, which leaves "7".
    if (path.size() <= prefix.size() ||
        !same_text_ignoring_case(path.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    path.remove_prefix(prefix.size());
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), number);
    // from_chars stops at the first character that is not a digit, so "7x" gives 7 with end short
    // of the text and is refused. 4294967296 does not fit in 32 bits and comes back as an error.
    if (error != std::errc() || end != path.data() + path.size()) {
        return std::nullopt;
    }
    return number;
}

class nm_services final : public wmi_services {
public:
    nm_services(std::unique_ptr<nm_bus> connection, nm_backend_options chosen)
        : bus(std::move(connection)), options(chosen) {}

    hresult set_proxy_blanket() override { return hr::ok; }

    hresult exec_query(const std::string& language, const std::string& query,
                       std::unique_ptr<wmi_enumerator>& enumerator) override {
        if (!same_text_ignoring_case(language, "WQL")) {
            return hr::wbem_e_invalid_query_type;
        }
        // Only letter case may differ; an extra space or a WHERE clause makes it another query and
        // is refused.
        if (!same_text_ignoring_case(query, "SELECT * FROM Win32_NetworkAdapterConfiguration")) {
            return hr::wbem_e_invalid_query;
        }
        bus_reply reply =
            bus->call("/org/freedesktop/NetworkManager", nm_service, "GetDevices", {});
        if (failed(reply.status)) {
            return reply.status;
        }
        // "ao" is an array of object paths. The shape is checked before the items are read as
        // paths; an empty array is valid and gives an enumerator that ends at once.
        if (reply.values.size() != 1 || reply.values[0].signature != "ao") {
            return hr::wbem_e_failed;
        }
        std::vector<std::string> paths;
        for (const auto& path : reply.values[0].items) {
            paths.push_back(path.text);
        }
        enumerator = std::make_unique<nm_enumerator>(*bus, std::move(paths));
        return hr::ok;
    }

    hresult get_object(const std::string& path,
                       std::unique_ptr<wmi_class_object>& object) override {
        if (path != configuration_class) {
            return hr::wbem_e_not_found;
        }
        object = std::make_unique<nm_configuration_class>();
        return hr::ok;
    }

    // Only SetDNSServerSearchOrder exists. Every entry must be an IPv4 literal;
    // anything else is refused before a byte goes to the network manager.
    hresult exec_method(const std::string& instance_path, const std::string& method,
                        wmi_class_object* in_parameters,
                        std::unique_ptr<wmi_class_object>& out_parameters) override {
        // Cleared first, so that no failing return below leaves the result of an earlier call in
        // the caller's hands.
        out_parameters.reset();
        if (method != set_dns_method) {
            return hr::wbem_e_invalid_method;
        }
        const auto device_number = device_number_of(instance_path);
        if (!device_number) {
            return hr::wbem_e_invalid_object_path;
        }
        wmi_value value;
        if (in_parameters == nullptr || failed(in_parameters->get(dns_parameter, value))) {
            return hr::wbem_e_invalid_parameter;
        }
        const auto* entries = std::get_if<std::vector<std::string>>(&value);
        // get_if gives null when the value holds some other type, so a single string instead of a
        // list is refused as well.
        if (entries == nullptr || entries->empty()) {
            return hr::wbem_e_invalid_parameter;
        }
        std::vector<std::uint32_t> servers;
        for (const auto& entry : *entries) {
            const auto address = ipv4_literal(entry);
            // Tests whether there is an address, not its value, so a number of 0 would not count
            // as missing.
            if (!address) {
                return hr::wbem_e_invalid_parameter;
            }
            servers.push_back(*address);
        }
        const hresult status = write_device_dns(*bus, *device_number, servers, options);
        if (!failed(status)) {
            // An empty object that only marks success; get finds nothing in it.
            out_parameters = std::make_unique<nm_parameters>();
        }
        return status;
    }

private:
    std::unique_ptr<nm_bus> bus;
    nm_backend_options options;
};

class nm_locator final : public wmi_locator {
public:
    nm_locator(nm_backend_options chosen, std::atomic<unsigned>* counter)
        : options(chosen), calls(counter) {}

    hresult connect_server(const std::string& name_space,
                           std::unique_ptr<wmi_services>& services) override {
        if (!same_text_ignoring_case(name_space, "ROOT\\CIMV2")) {
            return hr::wbem_e_invalid_namespace;
        }
        std::unique_ptr<nm_bus> bus;
        // Each connect opens its own bus, and all of them share the counter. On failure services
        // is left as the caller passed it.
        const hresult status = nm_bus::open(bus, calls);
        if (failed(status)) {
            return status;
        }
        services = std::make_unique<nm_services>(std::move(bus), options);
        return hr::ok;
    }

private:
    nm_backend_options options;
    // Not owned: it points into the platform that made the locator, so the platform must live
    // longer.
    std::atomic<unsigned>* calls;
};

} // namespace

hresult nm_wmi_platform::create_locator(std::unique_ptr<wmi_locator>& locator) {
    locator = std::make_unique<nm_locator>(options, &calls);
    return hr::ok;
}

// The platform is built on the first call, which the language makes safe between threads, and
// every caller gets the same one and so the same call counter.
wmi_platform& system_wmi_platform() {
    static nm_wmi_platform platform;
    return platform;
}
