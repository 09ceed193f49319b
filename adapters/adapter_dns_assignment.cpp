/*
 * Gives one adapter a static pair of DNS servers by running a WMI method on its configuration
 * instance. The overload that takes a platform rejects an incomplete pair, opens a connection,
 * builds the instance path and hands both servers to call_set_dns, then closes the connection
 * whatever the result; the shorter overload supplies the system's platform. Inside call_set_dns
 * each step needs the object the step before obtained, so the first failure is logged and ends the
 * assignment.
 */
#include "adapters/adapter_dns.h"
#include "adapters/wmi_adapter_dns.h"
#include "adapters/wmi_connection.h"

#include <cstdio>

namespace {

constexpr const char* configuration_class = "Win32_NetworkAdapterConfiguration";
constexpr const char* set_dns_method = "SetDNSServerSearchOrder";

// Steps 6 to 10 of an assignment; the objects they obtain are released when
// this returns, before the caller closes the connection.
result_code call_set_dns(wmi_services& services, const std::string& instance_path,
                         const wmi_value& servers, progress_log& log) {
    std::unique_ptr<wmi_class_object> class_object;
    hresult status = services.get_object(configuration_class, class_object);
    if (failed(status) || !class_object) {
        // A call can report success and still hand over no object; the log then shows e_fail,
        // 0x80004005, instead of a success code. The same rule holds for the next two steps.
        log.log_error("GetObject \"Win32_NetworkAdapterConfiguration\" fail with Error code = "
                      "0x%8x",
                      hresult_bits(failed(status) ? status : hr::e_fail));
        return result_code::switch_adapter_dns_failed;
    }
    std::unique_ptr<wmi_class_object> in_signature;
    status = class_object->get_method(set_dns_method, in_signature);
    if (failed(status) || !in_signature) {
        log.log_error("GetMethod \"SetDNSServerSearchOrder\" fail with Error code = 0x%8x",
                      hresult_bits(failed(status) ? status : hr::e_fail));
        return result_code::switch_adapter_dns_failed;
    }
    std::unique_ptr<wmi_class_object> in_parameters;
    status = in_signature->spawn_instance(in_parameters);
    if (failed(status) || !in_parameters) {
        log.log_error("SpawnInstance fail with Error code = 0x%8x",
                      hresult_bits(failed(status) ? status : hr::e_fail));
        return result_code::switch_adapter_dns_failed;
    }
    status = in_parameters->put("DNSServerSearchOrder", servers);
    if (failed(status)) {
        log.log_error("Put Arg \"DNSServerSearchOrder\" fail with Error code = 0x%8x",
                      hresult_bits(status));
        return result_code::switch_adapter_dns_failed;
    }
    std::unique_ptr<wmi_class_object> out_parameters;
    // The method runs on the instance path, so it reaches this one adapter, while the class object
    // served only to describe the parameters.
    status =
        services.exec_method(instance_path, set_dns_method, in_parameters.get(), out_parameters);
    if (failed(status)) {
        log.log_error("ExecMethod [DNSServerSearchOrder] InstancePath[%s] fail with Error code = "
                      "0x%8x",
                      instance_path.c_str(), hresult_bits(status));
        return result_code::switch_adapter_dns_failed;
    }
    return result_code::success;
}

} // namespace

result_code set_adapter_dns(wmi_platform& platform, std::uint32_t index, const std::string& primary,
                            const std::string& secondary, progress_log& log) {
    // Both addresses are required: one server alone is refused before any connection is opened.
    if (primary.empty() || secondary.empty()) {
        log.log_info("DNS_1[%s] DNS_2[%s]", primary.c_str(), secondary.c_str());
        return result_code::dns_ip_invalid;
    }
    wmi_connection connection;
    const result_code opened = open_wmi_connection(platform, connection, log);
    if (opened != result_code::success) {
        return opened;
    }
    char instance_path[1024];
    // Index 7 gives Win32_NetworkAdapterConfiguration.index=7. The longest index has ten digits,
    // so the path needs at most 51 of the 1024 bytes, terminator included.
    std::snprintf(instance_path, sizeof instance_path, "%s.index=%u", configuration_class,
                  static_cast<unsigned>(index));
    // The order of the list is the search order, primary first.
    const wmi_value servers = std::vector<std::string>{primary, secondary};
    const result_code result = call_set_dns(*connection.services, instance_path, servers, log);
    close_wmi_connection(connection);
    return result;
}

result_code set_adapter_dns(std::uint32_t index, const std::string& primary,
                            const std::string& secondary, progress_log& log) {
    return set_adapter_dns(system_wmi_platform(), index, primary, secondary, log);
}
