#pragma once

#include "testing/service_process.h"

#include <string>

// A real SOCKS5 server (dante) on 127.0.0.1 at an ephemeral port, allowing
// UDP ASSOCIATE from loopback clients. With `require_password` it accepts
// only RFC 1929 username/password logins as `username`/`password`: that user
// exists only inside dante's own mount namespace, where the fixture binds
// private copies of /etc/passwd and /etc/shadow, so the machine's accounts are
// never touched. Stopped with the object.
class danted_server {
public:
    explicit danted_server(bool require_password);

    unsigned short port() const { return port_; }

    static constexpr const char* username = "vantoro-socks";
    static constexpr const char* password = "relay-secret-1";

private:
    temporary_folder folder_;
    unsigned short port_ = 0;
    service_process process_;
};
