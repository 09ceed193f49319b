/*
 * Starts an unbound process on a configuration generated from the given options and holds the
 * caller until it answers. The constructor finds the binary, writes the configuration into its own
 * folder, launches the process, then polls the first address on the plain port with a DNS query.
 * Every failure leaves as a std::runtime_error, and once the process has been launched the message
 * carries the contents of its log.
 */
#include "testing/unbound_dot_server.h"

#include "testing/loopback_dns.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

std::string configuration(const unbound_dot_server::options& settings, const std::string& folder) {
    std::ostringstream text;
    text << "server:\n";
    for (const auto& address : settings.addresses) {
        text << "  interface: " << address << '@' << settings.tls_port << '\n';
        text << "  interface: " << address << '@' << settings.plain_port << '\n';
    }
    // unbound speaks TLS on an interface whose port equals tls-port, so this must be the same
    // number as in the first interface line above.
    text << "  tls-port: " << settings.tls_port << '\n'
         << "  tls-service-pem: \"" << settings.certificate << "\"\n"
         << "  tls-service-key: \"" << settings.key << "\"\n"
         << "  do-daemonize: no\n"
         << "  username: \"\"\n"
         << "  chroot: \"\"\n"
         << "  directory: \"" << folder << "\"\n"
         << "  pidfile: \"\"\n"
         << "  use-syslog: no\n"
         << "  logfile: \"\"\n"
         << "  verbosity: 1\n"
         << "  num-threads: 1\n"
         << "  so-reuseport: no\n"
         << "  access-control: 0.0.0.0/0 allow\n"
         << "  access-control: ::/0 allow\n"
         // Nothing outside the zone is ever looked up elsewhere.
         << "  local-zone: \".\" refuse\n"
         // unbound answers all of test. itself (RFC 6761) unless told not to.
         << "  local-zone: \"test.\" nodefault\n"
         << "  local-zone: \"dot.test.\" static\n"
         << "  local-data: \"www.dot.test. 60 IN A " << unbound_dot_server::www_address << "\"\n"
         << "  local-data: 'txt.dot.test. 60 IN TXT \"dot test record\"'\n";
    return text.str();
}

// A file that cannot be opened gives an empty string, so an error message built from it merely
// lacks the log text.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The candidates are tried in order and the first executable one wins; PATH is not consulted.
std::string unbound_dot_server::binary() {
    for (const char* candidate : {"/usr/sbin/unbound", "/usr/bin/unbound"}) {
        if (access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// `settings` is moved from here, so the body has to read `chosen`.
unbound_dot_server::unbound_dot_server(options settings) : chosen(std::move(settings)) {
    const std::string program = binary();
    if (program.empty()) {
        throw std::runtime_error("unbound is not installed (package unbound)");
    }
    // The readiness query below goes to addresses.front(), which needs at least one entry.
    if (chosen.addresses.empty()) {
        throw std::runtime_error("unbound_dot_server needs an address");
    }
    const std::string config = folder.write("unbound.conf", configuration(chosen, folder.path()));
    const std::string log = folder.path() + "/unbound.log";
    // With -d unbound stays in the foreground, so the process started here is the server itself
    // and not a parent that exits.
    process = service_process({program, "-d", "-c", config}, log);

    // Every socket is bound before unbound answers its first query, so an
    // answer on the plain port means the TLS port listens too.
    const auto query = make_dns_query(www_name, 0x4453);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before each query, so an early exit, say over a rejected configuration, is
        // reported at once instead of after the full 10 seconds.
        if (!process.running()) {
            throw std::runtime_error("unbound exited: " + file_text(log));
        }
        // Any answer ends the wait; its contents are not examined. A failed exchange only leads to
        // another try.
        if (exchange_dns(chosen.addresses.front(), chosen.plain_port, query,
                         std::chrono::milliseconds(100))) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stopped before the log is read, so that the message can include what unbound wrote up to its
    // end.
    process.stop();
    throw std::runtime_error("no answer from unbound within 10 s: " + file_text(log));
}
