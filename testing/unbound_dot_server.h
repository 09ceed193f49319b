#pragma once

#include "testing/service_process.h"

#include <cstdint>
#include <string>
#include <vector>

// A real DNS-over-TLS server for tests and benchmarks: unbound serving the
// zone "dot.test" from its own local data, over TLS on `tls_port` and over
// plain UDP and TCP on `plain_port` of each address, with the certificate and
// key it is given. It never recurses: every name outside the zone is
// refused. Run it inside a network namespace the test created when the ports
// are the well-known ones. Started in the constructor, which returns once the
// server answers, and stopped in the destructor. Throws std::runtime_error
// with unbound's log when it cannot be started.
//
// Records of the zone:
//   www.dot.test   A 192.0.2.53
//   txt.dot.test   TXT "dot test record"
// Any other name under dot.test is answered with NXDOMAIN.
class unbound_dot_server {
public:
    struct options {
        std::vector<std::string> addresses{"127.0.0.1"}; // IPv4 or IPv6 literals
        std::uint16_t tls_port = 853;
        std::uint16_t plain_port = 53;
        std::string certificate; // PEM file: the server's certificate (and chain)
        std::string key;         // PEM file: its private key
    };

    static constexpr const char* zone = "dot.test";
    static constexpr const char* www_name = "www.dot.test";
    static constexpr const char* www_address = "192.0.2.53";

    explicit unbound_dot_server(options settings);
    ~unbound_dot_server() = default;
    unbound_dot_server(const unbound_dot_server&) = delete;
    unbound_dot_server& operator=(const unbound_dot_server&) = delete;

    const options& settings() const { return chosen; }

    // The path of the unbound binary, or empty when it is not installed.
    static std::string binary();

private:
    options chosen;
    temporary_folder folder;
    service_process process;
};
