/*
 * Starts a dnsmasq with a generated configuration and asks it questions over UDP with messages
 * built byte by byte. The constructor picks a port, writes the configuration, launches the process
 * and then uses query() itself to find out whether the server answers. query() gets its bytes from
 * make_query() and its target from port_, so port_ must be set before the first question.
 */
#include "testing/record_server.h"

#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// no-resolv and no-hosts keep the machine's own name settings out, so the answers depend on the
// records written here. The subnets after auth-zone let the server answer reverse lookups for
// addresses inside them. CAA is given by its type number, 257, with its data in hex.
std::string configuration(unsigned short port, const std::string& folder) {
    return "port=" + std::to_string(port) +
           "\n"
           "listen-address=127.0.0.1\n"
           "bind-interfaces\n"
           "no-resolv\n"
           "no-hosts\n"
           "no-poll\n"
           "pid-file=" +
           folder +
           "/dnsmasq.pid\n"
           "auth-server=ns.zone.test,127.0.0.1\n"
           "auth-zone=zone.test,192.0.2.0/24,2001:db8::/32\n"
           "auth-soa=2026121501,admin.zone.test,1200,120,604800\n"
           "host-record=host.zone.test,192.0.2.10,2001:db8::10\n"
           "cname=alias.zone.test,host.zone.test\n"
           "mx-host=zone.test,mail.zone.test,10\n"
           "txt-record=txt.zone.test,\"hello world\"\n"
           "srv-host=_dns._udp.zone.test,host.zone.test,53,1,2\n"
           "dns-rr=caa.zone.test,257,000569737375656C657473656E63727970742E6F7267\n";
}

} // namespace

std::vector<std::uint8_t> record_server::make_query(std::uint16_t id, const std::string& name,
                                                    std::uint16_t type, bool edns, bool dnssec) {
    // The header is twelve bytes, high byte first: the ID, flags 0x0100 (recursion desired), one
    // question, no answers, no authority records, and one additional record when an OPT follows.
    std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(id >> 8),
                                         static_cast<std::uint8_t>(id),
                                         0x01,
                                         0x00,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(edns ? 1 : 0)};
    std::size_t start = 0;
    // Writes each label after its length. For "zone.test" the first dot is at 4, giving 4 "zone";
    // then find() fails, min() takes the size 9 and gives 4 "test", and start becomes 10, which
    // ends the loop. The name is expected without a trailing dot, and its labels within the 63
    // bytes DNS allows.
    while (start <= name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        message.push_back(static_cast<std::uint8_t>(dot - start));
        message.insert(message.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                       name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    // The zero byte for the root ends the name; type and class IN (1) follow.
    message.push_back(0);
    message.push_back(static_cast<std::uint8_t>(type >> 8));
    message.push_back(static_cast<std::uint8_t>(type));
    message.push_back(0);
    message.push_back(1);
    if (edns) {
        // In an OPT record the class field carries the payload size, 0x04D0 = 1232, and the top
        // bit of the flags is DO. Without `edns` the `dnssec` argument has no effect.
        const std::uint8_t opt[] = {
            0, 0, 41, 0x04, 0xD0, 0, 0, static_cast<std::uint8_t>(dnssec ? 0x80 : 0), 0, 0, 0};
        message.insert(message.end(), std::begin(opt), std::end(opt));
    }
    return message;
}

std::vector<std::uint8_t> record_server::query(const std::string& name, std::uint16_t type,
                                               bool edns, bool dnssec) const {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    timeval limit{1, 0};
    // Without this limit a lost answer would block the test for good.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    const auto message = make_query(0x4242, name, type, edns, dnssec);
    std::vector<std::uint8_t> answer(4096);
    ssize_t got = -1;
    // Connecting a UDP socket makes the kernel drop datagrams from other senders, and lets a
    // closed port show up as an error instead of a full second of waiting.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, message.data(), message.size(), 0) == static_cast<ssize_t>(message.size())) {
        got = recv(fd, answer.data(), answer.size(), 0);
    }
    close(fd);
    // A timeout, a failed send and a refused port all end as an empty answer.
    answer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return answer;
}

record_server::record_server() {
    // The port was free a moment ago; another test may take it first, so a
    // server that does not come up is tried again on a new port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_loopback_port(SOCK_DGRAM);
        // Written anew for each attempt, because the port is part of it.
        const std::string config =
            folder_.write("dnsmasq.conf", configuration(port_, folder_.path()));
        process_ = child_process({"/usr/sbin/dnsmasq", "--keep-in-foreground", "-C", config},
                                 folder_.path() + "/dnsmasq.log");
        // Asks for the zone's SOA (type 6) up to 50 times with 50 ms between tries, and leaves
        // early when the process has ended, as it does if the port was taken.
        for (int wait = 0; wait < 50 && process_.running(); ++wait) {
            if (!query("zone.test", 6).empty()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        process_.stop();
    }
    throw std::runtime_error("dnsmasq did not start");
}
