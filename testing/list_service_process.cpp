/*
 * Starts the list service as a child process and reads the address it serves on from the line it
 * prints once it is up.
 */
#include "testing/list_service_process.h"

#include <chrono>
#include <signal.h>
#include <stdexcept>

using namespace std::chrono_literals;

std::string list_service_program() {
    return built_program("dnslist/listd/vantoro-listd");
}

list_service_process::list_service_process(const std::vector<std::string>& extra_args) {
    std::vector<std::string> argv{list_service_program()};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    // Port 0 lets the system choose, so the real port is known only from the output line.
    argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    child = std::make_unique<child_process>(argv);
    // "vantoro-listd: serving FILE on http[s]://127.0.0.1:PORT/Api/getLdns"
    const auto line = child->read_output_line(10s);
    const std::string prefix = "://";
    const auto start = line ? line->rfind(prefix) : std::string::npos;
    const auto end = line ? line->rfind("/Api/getLdns") : std::string::npos;
    if (start == std::string::npos || end == std::string::npos || end < start) {
        throw std::runtime_error("vantoro-listd did not start: " + child->error_output());
    }
    served_host = line->substr(start + prefix.size(), end - start - prefix.size());
}

list_service_process::~list_service_process() {
    child->send_signal(SIGTERM);
    child->wait(5s);
}
