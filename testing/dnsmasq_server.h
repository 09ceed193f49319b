#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// A real DNS server for tests: dnsmasq on one loopback address, answering the
// zone "vantoro.test" from a configuration of its own (no upstream, no hosts
// file), so it never forwards a query anywhere. Started in the constructor,
// which returns once the server answers, and stopped by PID in the destructor.
// Throws std::runtime_error when it cannot be started.
//
// Records of the zone:
//   www.vantoro.test     A 192.0.2.10, AAAA 2001:db8::10
//   alias.vantoro.test   CNAME www.vantoro.test
//   vantoro.test         MX 10 mail.vantoro.test, CAA 0 issue "ca.example"
//   mail.vantoro.test    A 192.0.2.25
//   txt.vantoro.test     TXT "vantoro test record"
//   _dns._udp.vantoro.test SRV 1 2 53 www.vantoro.test
//   soa.vantoro.test     SOA ns.vantoro.test hostmaster.vantoro.test 1 3600 600 86400 300
//   10.2.0.192.in-addr.arpa PTR www.vantoro.test
// Any other name under vantoro.test is answered with NXDOMAIN.
class dnsmasq_server {
public:
    struct options {
        std::string address = "127.0.0.1";     // IPv4 or IPv6 literal
        std::uint16_t port = 0;                // 0: a free ephemeral port
        std::vector<std::string> extra_config; // more dnsmasq.conf lines
    };

    static constexpr const char* zone = "vantoro.test";
    static constexpr const char* www_name = "www.vantoro.test";

    dnsmasq_server();
    explicit dnsmasq_server(options settings);
    ~dnsmasq_server();
    dnsmasq_server(const dnsmasq_server&) = delete;
    dnsmasq_server& operator=(const dnsmasq_server&) = delete;

    const std::string& address() const { return listen_address; }
    std::uint16_t port() const { return listen_port; }
    pid_t pid() const { return process; }

    // The path of the dnsmasq binary, or empty when it is not installed.
    static std::string binary();

private:
    bool start_once(const options& settings, std::uint16_t port, std::string& failure);
    void stop();

    std::string listen_address;
    std::uint16_t listen_port = 0;
    pid_t process = -1;
    std::filesystem::path folder;
};
