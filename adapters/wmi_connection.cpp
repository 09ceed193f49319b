/*
 * Opens and closes one connection to a management namespace through an injected platform. Opening
 * joins the thread, sets process security, creates a locator, connects and applies call security,
 * in that order; a failure after the join goes through one shared undo. The platform pointer
 * doubles as the mark that an uninitialize is still owed.
 */
#include "adapters/wmi_connection.h"

namespace {

constexpr const char* adapter_namespace = "ROOT\\CIMV2";

// Undoes a partial open: handles first, then the thread's initialisation.
result_code fail_open(wmi_connection& connection) {
    connection.locator.reset();
    connection.services.reset();
    connection.platform->uninitialize();
    connection.platform = nullptr;
    return result_code::wmi_init_failed;
}

} // namespace

result_code open_wmi_connection(wmi_platform& platform, wmi_connection& connection,
                                progress_log& log) {
    // Drops old handles without an uninitialize, so an open connection must be closed before it is
    // reused.
    connection = {};
    hresult status = platform.initialize();
    if (failed(status)) {
        log.log_error("CoInitializeEx fail. Error code = 0x%8x", hresult_bits(status));
        return result_code::wmi_init_failed;
    }
    // Set only after the join succeeded, since fail_open calls uninitialize through it.
    connection.platform = &platform;

    status = platform.initialize_security();
    if (failed(status) && status != hr::rpc_e_too_late) {
        log.log_error("Failed to initialize security. Error code = 0x%8x", hresult_bits(status));
        return fail_open(connection);
    }
    status = platform.create_locator(connection.locator);
    if (failed(status)) {
        log.log_error("Failed to create IWbemLocator object Err code = 0x%8x",
                      hresult_bits(status));
        return fail_open(connection);
    }
    status = connection.locator->connect_server(adapter_namespace, connection.services);
    if (failed(status)) {
        log.log_error("Could not connect. Error code = 0x%8x", hresult_bits(status));
        return fail_open(connection);
    }
    status = connection.services->set_proxy_blanket();
    if (failed(status)) {
        log.log_error("Could not set proxy blanket. Error code = 0x%8x", hresult_bits(status));
        return fail_open(connection);
    }
    return result_code::success;
}

void close_wmi_connection(wmi_connection& connection) {
    connection.locator.reset();
    connection.services.reset();
    // Null after a failed open or an earlier close, so the thread's initialisation is never undone
    // twice.
    if (connection.platform != nullptr) {
        connection.platform->uninitialize();
        connection.platform = nullptr;
    }
}
