#pragma once

#include "testing/child_process.h"

#include <cstdint>
#include <string>
#include <vector>

// A real dnsmasq on 127.0.0.1 (ephemeral port), authoritative for "zone.test"
// with one record of every kind the probe's printer decodes: A and AAAA
// (host.zone.test), CNAME (alias.zone.test), MX (zone.test), TXT
// (txt.zone.test), SRV (_dns._udp.zone.test), PTR (10.2.0.192.in-addr.arpa),
// CAA (caa.zone.test) and SOA (zone.test). Stopped with the object.
class record_server {
public:
    record_server();

    unsigned short port() const { return port_; }

    // Sends one query over UDP and returns the answer, or nothing after a
    // second of silence. With `edns` an OPT record (payload 1232) goes along,
    // with `dnssec` its DO bit set.
    std::vector<std::uint8_t> query(const std::string& name, std::uint16_t type, bool edns = false,
                                    bool dnssec = false) const;

    static std::vector<std::uint8_t> make_query(std::uint16_t id, const std::string& name,
                                                std::uint16_t type, bool edns, bool dnssec);

private:
    temporary_folder folder_;
    unsigned short port_ = 0;
    child_process process_;
};
