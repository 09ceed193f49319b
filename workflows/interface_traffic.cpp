/*
 * Puts the workflow's logging and result code around a counters_reader, and gives each reader
 * error its words for the log line.
 */
#include "workflows/interface_traffic.h"

// With no default case, a compiler can warn about an enumerator that has no words yet; the last
// return serves values outside the enum.
const char* describe(counters_error error) {
    switch (error) {
    case counters_error::none:
        return "no error";
    case counters_error::no_socket:
        return "the rtnetlink socket could not be opened";
    case counters_error::request_failed:
        return "the link dump request could not be sent";
    case counters_error::receive_failed:
        return "reading the kernel's answer failed";
    case counters_error::refused:
        return "the kernel refused the link dump";
    case counters_error::malformed:
        return "the kernel's answer was malformed";
    case counters_error::timed_out:
        return "the kernel did not finish the link dump in time";
    case counters_error::out_of_datagrams:
        return "the link dump did not end within the datagrams allowed";
    }
    return "unknown error";
}

result_code read_interface_traffic(const counters_reader& reader,
                                   std::vector<interface_traffic>& out, progress_log& log) {
    // A failing reader may leave rows behind. Collecting them here keeps `out` untouched until the
    // whole read has succeeded.
    std::vector<interface_traffic> rows;
    const counters_error error = reader(rows);
    if (error != counters_error::none) {
        log.log_error("Reading the interface traffic counters failed: %s", describe(error));
        return result_code::adapter_stats_failed;
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return result_code::success;
}

result_code read_interface_traffic(std::vector<interface_traffic>& out, progress_log& log) {
    // The reader argument selects the three-argument overload, so this does not call itself.
    return read_interface_traffic(read_interface_counters, out, log);
}
