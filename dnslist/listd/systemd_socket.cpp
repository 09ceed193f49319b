#include "dnslist/listd/systemd_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>

systemd_socket take_systemd_socket() {
    systemd_socket result;
    const int count = sd_listen_fds(1);
    if (count == 0) {
        return result;
    }
    if (count < 0) {
        result.problem = "the sockets systemd handed over cannot be read";
    } else if (count > 1) {
        result.problem = "systemd handed over " + std::to_string(count) +
                         " sockets; the unit must listen on exactly one";
    } else if (sd_is_socket_inet(SD_LISTEN_FDS_START, AF_UNSPEC, SOCK_STREAM, 1, 0) <= 0) {
        result.problem = "the socket systemd handed over is not a listening TCP socket";
    } else {
        result.descriptor = file_descriptor(SD_LISTEN_FDS_START);
    }
    return result;
}

std::string socket_address(int descriptor) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    return {};
}
