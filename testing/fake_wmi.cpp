/*
 * Plays the chain of WMI calls in memory: the platform hands out a locator, the locator connects
 * to services, and the services give out an enumerator, class objects and method results. Steps
 * that take input record it in the shared fake_wmi before they look at the scripted result, so a
 * test sees the arguments of failed calls too. Every object holds a reference to that fake_wmi and
 * counts itself there. The fake_wmi must therefore outlive all it hands out, and live_objects is
 * back at zero once everything was released.
 */
#include "testing/fake_wmi.h"

namespace {

// Counts itself in the platform's live objects while it exists.
class tracked {
public:
    explicit tracked(fake_wmi& owner) : platform(owner) { ++platform.live_objects; }
    // An implicit copy would not raise the count but its destructor would still lower it, so
    // copying is ruled out.
    tracked(const tracked&) = delete;
    tracked& operator=(const tracked&) = delete;
    ~tracked() { --platform.live_objects; }

protected:
    fake_wmi& platform;
};

class fake_object final : public wmi_class_object, tracked {
public:
    // `data` is the adapter this object stands for; classes and parameter
    // objects have none.
    explicit fake_object(fake_wmi& owner, const fake_wmi::adapter* data = nullptr)
        : tracked(owner), adapter(data) {}

    // A scripted failure wins over a value: with Index in both maps, the call returns the failure
    // and leaves value as it was. A name in neither map succeeds and resets value to an empty
    // wmi_value, which differs from the not-found answer of an object without an adapter.
    hresult get(const std::string& name, wmi_value& value) override {
        platform.properties_read.push_back(name);
        if (adapter == nullptr) {
            return hr::wbem_e_not_found;
        }
        if (const auto failure = adapter->failures.find(name); failure != adapter->failures.end()) {
            return failure->second;
        }
        const auto found = adapter->properties.find(name);
        value = found != adapter->properties.end() ? found->second : wmi_value{};
        return hr::ok;
    }
    // On failure in_signature stays untouched. The object given on success has no adapter, so it
    // serves for spawn_instance and put, while get on it answers not found.
    hresult get_method(const std::string& name,
                       std::unique_ptr<wmi_class_object>& in_signature) override {
        platform.method_name = name;
        if (failed(platform.get_method_result)) {
            return platform.get_method_result;
        }
        in_signature = std::make_unique<fake_object>(platform);
        return hr::ok;
    }
    hresult spawn_instance(std::unique_ptr<wmi_class_object>& instance) override {
        if (failed(platform.spawn_result)) {
            return platform.spawn_result;
        }
        instance = std::make_unique<fake_object>(platform);
        return hr::ok;
    }
    // The value goes to the platform and not into this object, so a later get here does not return
    // it. Only the last put is kept, whichever object received it.
    hresult put(const std::string& name, const wmi_value& value) override {
        platform.put_name = name;
        platform.put_value = value;
        return platform.put_result;
    }

private:
    // Points into the platform's adapters vector without owning anything, so that vector must not
    // change while an enumerated object is in use.
    const fake_wmi::adapter* adapter;
};

class fake_enumerator final : public wmi_enumerator, tracked {
public:
    using tracked::tracked;

    // With next_fails_after at 2 and three adapters, two calls hand out objects and the third
    // fails, as does every later one because position no longer moves. A number above the adapter
    // count has no effect. The end of the list is ok with object left untouched, so the caller has
    // to pass an empty pointer to notice it.
    hresult next(std::unique_ptr<wmi_class_object>& object) override {
        if (platform.next_fails_after && position == *platform.next_fails_after) {
            return platform.next_failure;
        }
        if (position < platform.adapters.size()) {
            object = std::make_unique<fake_object>(platform, &platform.adapters[position++]);
        }
        return hr::ok;
    }

private:
    std::size_t position = 0;
};

class fake_services final : public wmi_services, tracked {
public:
    using tracked::tracked;

    hresult set_proxy_blanket() override { return platform.blanket_result; }
    hresult exec_query(const std::string& language, const std::string& query,
                       std::unique_ptr<wmi_enumerator>& enumerator) override {
        platform.query_language = language;
        platform.query_text = query;
        if (failed(platform.query_result)) {
            return platform.query_result;
        }
        // With null_enumerator set the query reports success but gives no enumerator, which lets a
        // test reach the caller's handling of that case.
        if (!platform.null_enumerator) {
            enumerator = std::make_unique<fake_enumerator>(platform);
        }
        // Returning query_result instead of ok lets a scripted code that is not ok, yet does not
        // count as failed, reach the caller.
        return platform.query_result;
    }
    hresult get_object(const std::string& path,
                       std::unique_ptr<wmi_class_object>& object) override {
        platform.object_path = path;
        if (failed(platform.get_object_result)) {
            return platform.get_object_result;
        }
        object = std::make_unique<fake_object>(platform);
        return hr::ok;
    }
    hresult exec_method(const std::string& instance_path, const std::string& method,
                        wmi_class_object* in_parameters,
                        std::unique_ptr<wmi_class_object>& out_parameters) override {
        platform.exec_path = instance_path;
        platform.exec_method = method;
        // Only the presence of parameters is noted; their content shows in put_name and put_value.
        platform.exec_received_parameters = in_parameters != nullptr;
        if (failed(platform.exec_method_result)) {
            return platform.exec_method_result;
        }
        out_parameters = std::make_unique<fake_object>(platform);
        return hr::ok;
    }
};

class fake_locator final : public wmi_locator, tracked {
public:
    using tracked::tracked;

    hresult connect_server(const std::string& name_space,
                           std::unique_ptr<wmi_services>& services) override {
        platform.connected_namespace = name_space;
        if (failed(platform.connect_result)) {
            return platform.connect_result;
        }
        services = std::make_unique<fake_services>(platform);
        return hr::ok;
    }
};

} // namespace

hresult fake_wmi::create_locator(std::unique_ptr<wmi_locator>& locator) {
    if (failed(locator_result)) {
        return locator_result;
    }
    locator = std::make_unique<fake_locator>(*this);
    return hr::ok;
}

// Every adapter gets the same MAC address, so tests have to tell adapters apart by index or
// description. Erasing an entry from properties makes it read as null, and adding one to failures
// makes its get fail.
fake_wmi::adapter fake_adapter(std::int32_t index, std::int32_t interface_index,
                               std::string description, std::vector<std::string> dns) {
    fake_wmi::adapter adapter;
    adapter.properties = {
        {"IPEnabled", true},
        {"Index", index},
        {"InterfaceIndex", interface_index},
        {"Description", std::move(description)},
        {"MacAddress", std::string("52:54:00:00:00:01")},
        {"DHCPEnabled", false},
        {"DNSServerSearchOrder", std::move(dns)},
    };
    return adapter;
}
