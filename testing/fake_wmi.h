#pragma once

#include "adapters/wmi.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A scripted, in-process adapter configuration backend. Tests set what each
// step answers and read back what the operations did: which calls arrived,
// with which arguments, and whether everything obtained was released.
class fake_wmi final : public wmi_platform {
public:
    struct adapter {
        std::map<std::string, wmi_value> properties; // a missing property reads as null
        std::map<std::string, hresult> failures;     // Get of these names fails
    };

    // What each step answers.
    hresult initialize_result = hr::ok;
    hresult security_result = hr::ok;
    hresult locator_result = hr::ok;
    hresult connect_result = hr::ok;
    hresult blanket_result = hr::ok;
    hresult query_result = hr::ok;
    bool null_enumerator = false;
    std::vector<adapter> adapters;
    // Next fails once this many adapters were handed out.
    std::optional<std::size_t> next_fails_after;
    hresult next_failure = hr::e_fail;
    hresult get_object_result = hr::ok;
    hresult get_method_result = hr::ok;
    hresult spawn_result = hr::ok;
    hresult put_result = hr::ok;
    hresult exec_method_result = hr::ok;

    // What happened.
    int initialize_calls = 0;
    int uninitialize_calls = 0;
    int live_objects = 0; // locators, services, enumerators and objects not yet released
    std::vector<std::string> properties_read;
    std::string connected_namespace;
    std::string query_language;
    std::string query_text;
    std::string object_path;
    std::string method_name;
    std::string exec_path;
    std::string exec_method;
    std::string put_name;
    wmi_value put_value;
    bool exec_received_parameters = false;

    hresult initialize() override {
        ++initialize_calls;
        return initialize_result;
    }
    hresult initialize_security() override { return security_result; }
    hresult create_locator(std::unique_ptr<wmi_locator>& locator) override;
    void uninitialize() override { ++uninitialize_calls; }
};

// An adapter whose seven properties all qualify, with these values.
fake_wmi::adapter fake_adapter(std::int32_t index, std::int32_t interface_index,
                               std::string description = "Test NIC",
                               std::vector<std::string> dns = {"192.0.2.1", "192.0.2.2"});
