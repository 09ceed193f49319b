/*
 * Lists the IP-enabled network adapters through WMI, with up to two DNS servers for each. The
 * platform overload opens a connection, lets walk_adapters query and step through the
 * configuration instances, and closes the connection again. read_adapter turns an instance into an
 * adapter_info, helped by small converters that decide what a null or oddly typed value means,
 * which differs by property. A rejected adapter does not stop the walk, and accepted ones are
 * appended to the caller's list.
 */
#include "adapters/wmi_adapter_dns.h"
#include "adapters/wmi_connection.h"

#include <optional>

namespace {

constexpr const char* unknown_text = "未知";

// What reading one property decided about the adapter.
enum class verdict { keep_going, skip };

// A failed read is logged and costs the whole adapter, whereas a null that was read successfully
// is left to the converters to judge.
verdict read_property(wmi_class_object& object, const char* name, const char* logged_name,
                      wmi_value& value, progress_log& log) {
    // read_adapter reuses one variable for all its reads, so the previous property's value is
    // cleared first.
    value = {};
    const hresult status = object.get(name, value);
    if (failed(status)) {
        log.log_error("get adapter \"%s\" fail with Error code = 0x%8x", logged_name,
                      hresult_bits(status));
        return verdict::skip;
    }
    return verdict::keep_going;
}

// An index property: null, -1 or a value of another type disqualifies the
// adapter without a line.
std::optional<std::uint32_t> index_value(const wmi_value& value) {
    const auto* number = std::get_if<std::int32_t>(&value);
    if (number == nullptr || *number == -1) {
        return std::nullopt;
    }
    // Other negative numbers pass and wrap: -2 becomes 4294967294.
    return static_cast<std::uint32_t>(*number);
}

// Only an explicit false or zero rules the adapter out; null or a value of another type counts as
// enabled.
bool ip_enabled(const wmi_value& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return *number != 0;
    }
    return true;
}

// An empty string is kept as it is; only null or a value of another type becomes unknown_text.
std::string text_or_unknown(const wmi_value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return unknown_text;
}

// Null counts as DHCP on. A number counts only when it is -1, the platform's VARIANT_TRUE, so 1
// reads as off here but as on in ip_enabled.
bool dhcp_enabled(const wmi_value& value) {
    if (is_null(value)) {
        return true;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    const auto* number = std::get_if<std::int32_t>(&value);
    return number != nullptr && *number == -1;
}

// Without a list both fields end up empty. A list of one leaves dns_2 empty, and a list of three
// loses its third.
void take_dns_pair(const wmi_value& value, adapter_info& adapter) {
    adapter.dns_1.clear();
    adapter.dns_2.clear();
    const auto* servers = std::get_if<std::vector<std::string>>(&value);
    if (servers == nullptr) {
        return;
    }
    if (!servers->empty()) {
        adapter.dns_1 = (*servers)[0];
    }
    if (servers->size() > 1) {
        adapter.dns_2 = (*servers)[1];
    }
}

// Reads the seven properties in their fixed order, stopping at the first one
// that disqualifies the adapter.
bool read_adapter(wmi_class_object& object, adapter_info& adapter, progress_log& log) {
    wmi_value value;
    if (read_property(object, "IPEnabled", "IPEnable", value, log) == verdict::skip ||
        !ip_enabled(value)) {
        return false;
    }
    if (read_property(object, "Index", "Index", value, log) == verdict::skip) {
        return false;
    }
    const auto index = index_value(value);
    if (!index) {
        return false;
    }
    adapter.index = *index;
    if (read_property(object, "InterfaceIndex", "InterfaceIndex", value, log) == verdict::skip) {
        return false;
    }
    const auto interface_index = index_value(value);
    if (!interface_index) {
        return false;
    }
    adapter.interface_index = *interface_index;
    if (read_property(object, "Description", "Description", value, log) == verdict::skip) {
        return false;
    }
    adapter.description = text_or_unknown(value);
    if (read_property(object, "MacAddress", "MacAddress", value, log) == verdict::skip) {
        return false;
    }
    adapter.mac_address = text_or_unknown(value);
    if (read_property(object, "DHCPEnabled", "DHCPEnabled", value, log) == verdict::skip) {
        return false;
    }
    adapter.dhcp_enabled = dhcp_enabled(value);
    if (read_property(object, "DNSServerSearchOrder", "DNSServerSearchOrder", value, log) ==
        verdict::skip) {
        return false;
    }
    take_dns_pair(value, adapter);
    return true;
}

result_code walk_adapters(wmi_services& services, std::vector<adapter_info>& out,
                          progress_log& log) {
    std::unique_ptr<wmi_enumerator> enumerator;
    const hresult status =
        services.exec_query("WQL", "SELECT * FROM Win32_NetworkAdapterConfiguration", enumerator);
    if (failed(status)) {
        log.log_error("Query for operating system name failed Error code = 0x%8x",
                      hresult_bits(status));
        return result_code::enum_adapters_failed;
    }
    if (!enumerator) {
        log.log_error("Enumerator is null");
        return result_code::enum_adapters_failed;
    }
    for (;;) {
        // A new record for each instance, so the half-filled fields of a rejected adapter cannot
        // carry over.
        adapter_info adapter;
        std::unique_ptr<wmi_class_object> object;
        const hresult next_status = enumerator->next(object);
        // A failure here ends the walk, yet the adapters found so far stay in the list and the
        // result is success.
        if (failed(next_status)) {
            log.log_error("enum adapter fail with Error code = 0x%8x", hresult_bits(next_status));
            break;
        }
        // Success without an object marks the end of the enumeration.
        if (!object) {
            break;
        }
        if (read_adapter(*object, adapter, log)) {
            out.push_back(std::move(adapter));
        }
    }
    return result_code::success;
}

} // namespace

result_code enumerate_adapters(wmi_platform& platform, std::vector<adapter_info>& out,
                               progress_log& log) {
    wmi_connection connection;
    const result_code opened = open_wmi_connection(platform, connection, log);
    if (opened != result_code::success) {
        return opened;
    }
    // walk_adapters releases its enumerator and objects on return, before the connection they came
    // from is closed.
    const result_code result = walk_adapters(*connection.services, out, log);
    close_wmi_connection(connection);
    return result;
}

result_code enumerate_adapters(std::vector<adapter_info>& out, progress_log& log) {
    return enumerate_adapters(system_wmi_platform(), out, log);
}
