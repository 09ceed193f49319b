/*
 * Runs a private dnsmasq child for a test and hands control back only once that child has answered
 * over UDP. The constructor makes a temporary folder, then start_once writes the configuration
 * there, forks, execs the binary and polls it with a query until the reply carries this instance's
 * token. When start_once returns false no child is left, so the constructor can try another port
 * or give up. The destructor and the timeout path share stop(), and process is above zero only
 * while there is a child to reap.
 */
#include "testing/dnsmasq_server.h"

#include "testing/loopback_dns.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// SOA rdata of soa.vantoro.test in wire form: MNAME ns.vantoro.test, RNAME
// hostmaster.vantoro.test, serial 1, refresh 3600, retry 600, expire 86400,
// minimum 300 (dnsmasq serves SOA only through its generic record option).
constexpr const char* soa_rdata = "02:6e:73:07:76:61:6e:74:6f:72:6f:04:74:65:73:74:00:"
                                  "0a:68:6f:73:74:6d:61:73:74:65:72:07:76:61:6e:74:6f:72:6f:"
                                  "04:74:65:73:74:00:"
                                  "00:00:00:01:00:00:0e:10:00:00:02:58:00:01:51:80:00:00:01:2c";

// The srv-host fields after the target are port, priority and weight, so 53,1,2 means port 53,
// priority 1, weight 2. The local line keeps queries for the zone from being forwarded, so an
// unlisted name is denied here.
const char* const zone_config[] = {
    "host-record=www.vantoro.test,192.0.2.10,2001:db8::10",
    "host-record=mail.vantoro.test,192.0.2.25",
    "cname=alias.vantoro.test,www.vantoro.test",
    "mx-host=vantoro.test,mail.vantoro.test,10",
    "txt-record=txt.vantoro.test,\"vantoro test record\"",
    "srv-host=_dns._udp.vantoro.test,www.vantoro.test,53,1,2",
    "caa-record=vantoro.test,0,issue,ca.example",
    "local=/vantoro.test/",
};

constexpr const char* identity_name = "instance.vantoro.test";

// The PID tells test processes apart and the port tells fixtures within one process apart: PID
// 4242 on port 40001 gives fixture-4242-40001. Both uses run in the parent, since getpid() in the
// forked child would give another token.
std::string identity_token(std::uint16_t port) {
    return "fixture-" + std::to_string(getpid()) + "-" + std::to_string(port);
}

} // namespace

// Looks at fixed paths, so the result does not depend on PATH; the first one this user may execute
// wins.
std::string dnsmasq_server::binary() {
    for (const char* candidate : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"}) {
        if (access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

dnsmasq_server::dnsmasq_server() : dnsmasq_server(options{}) {}

dnsmasq_server::dnsmasq_server(options settings) : listen_address(settings.address) {
    if (binary().empty()) {
        throw std::runtime_error("dnsmasq is not installed (package dnsmasq-base)");
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/vantoro-dnsmasq-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot create a folder for dnsmasq");
    }
    folder = pattern;
    std::string failure;
    // An ephemeral port can be taken by someone else between the check and
    // dnsmasq's bind, so a few fresh ports are tried.
    const int attempts = settings.port == 0 ? 5 : 1;
    // A fixed port gets one attempt, as a retry would meet the same port. Each failed attempt
    // overwrites failure, so the exception carries the last reason.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::uint16_t port =
            settings.port != 0 ? settings.port : free_udp_port(settings.address);
        if (start_once(settings, port, failure)) {
            return;
        }
    }
    // The destructor does not run when the constructor throws, so the folder is removed here.
    std::filesystem::remove_all(folder);
    throw std::runtime_error("dnsmasq did not start: " + failure);
}

dnsmasq_server::~dnsmasq_server() {
    // The child goes first, while its configuration still exists. The error_code overload then
    // keeps a failed removal from throwing out of the destructor.
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool dnsmasq_server::start_once(const options& settings, std::uint16_t port, std::string& failure) {
    const auto config_path = folder / "dnsmasq.conf";
    {
        // The inner block closes and flushes the file before the fork, so dnsmasq finds the
        // complete configuration.
        std::ofstream config(config_path);
        for (const char* line : zone_config) {
            config << line << '\n';
        }
        config << "dns-rr=soa.vantoro.test,6," << soa_rdata << '\n';
        config << "ptr-record=10.2.0.192.in-addr.arpa,www.vantoro.test\n";
        for (const auto& line : settings.extra_config) {
            config << line << '\n';
        }
        config << "txt-record=" << identity_name << "," << identity_token(port) << '\n';
    }
    // The argument strings are built before the fork, so the child allocates nothing between fork
    // and exec.
    const std::string port_option = "--port=" + std::to_string(port);
    const std::string address_option = "--listen-address=" + settings.address;
    const std::string config_option = "--conf-file=" + config_path.string();
    const std::string program = binary();
    const pid_t child = fork();
    if (child < 0) {
        failure = "fork failed";
        return false;
    }
    if (child == 0) {
        // Staying in the foreground keeps the PID from fork the server's own, which waitpid and
        // kill rely on. With --bind-interfaces dnsmasq binds the listen address itself, not the
        // wildcard address.
        const char* arguments[] = {program.c_str(),
                                   "--keep-in-foreground",
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--bind-interfaces",
                                   "--pid-file=",
                                   "--log-facility=/dev/null",
                                   address_option.c_str(),
                                   port_option.c_str(),
                                   config_option.c_str(),
                                   nullptr};
        execv(program.c_str(), const_cast<char* const*>(arguments));
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent; the parent then reports the raw wait status, 127 * 256 = 32512.
        _exit(127);
    }
    process = child;
    listen_port = port;

    // Another test's dnsmasq may hold the same port for a moment (two fixtures
    // can draw one free port), so only an answer carrying this instance's own
    // token proves that ours is the one listening.
    const auto query = make_dns_query(identity_name, 0x5151, 16);
    const std::string token = identity_token(port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Checked before each query, so a child that died ends the wait early. It is reaped here,
        // and clearing process keeps stop() from signalling a PID that may since belong to another
        // process.
        if (waitpid(process, &status, WNOHANG) == process) {
            process = -1;
            failure = "dnsmasq exited with status " + std::to_string(status) + " on port " +
                      std::to_string(port);
            return false;
        }
        const auto answer =
            exchange_dns(settings.address, port, query, std::chrono::milliseconds(100));
        // The token can be searched for as plain bytes because a short TXT string sits unbroken
        // and uncompressed in the reply.
        if (answer && std::search(answer->begin(), answer->end(), token.begin(), token.end()) !=
                          answer->end()) {
            return true;
        }
    }
    failure = "no answer from dnsmasq within 5 s";
    stop();
    return false;
}

void dnsmasq_server::stop() {
    // This guard matters beyond saving work: kill with -1 would signal every process this user may
    // signal.
    if (process <= 0) {
        return;
    }
    kill(process, SIGTERM);
    int status = 0;
    // 200 rounds of 10 ms give the server about 2 s to end on SIGTERM. After SIGKILL the blocking
    // waitpid collects the child, so no zombie stays.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(process, &status, WNOHANG) == process) {
            process = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(process, SIGKILL);
    waitpid(process, &status, 0);
    process = -1;
}
