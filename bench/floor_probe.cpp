// floor-probe: the least a DNS ping can measure on this machine. One connected
// UDP socket, the monotonic clock read right before send and right after recv,
// nothing else inside the timed span. Prints one time in milliseconds a line.
//
//   floor-probe ADDRESS PORT NAME COUNT INTERVAL_MS
#include "probe/dns_query.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::int64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: floor-probe ADDRESS PORT NAME COUNT INTERVAL_MS\n");
        return 2;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (inet_pton(AF_INET, argv[1], &peer.sin_addr) != 1) {
        return 2;
    }
    const auto query = build_dns_query(dns_question{argv[3]}, static_cast<std::uint16_t>(getpid()));
    if (!query) {
        return 2;
    }
    const int count = std::atoi(argv[4]);
    const useconds_t interval = static_cast<useconds_t>(std::atoi(argv[5]) * 1000);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        return 1;
    }
    std::uint8_t answer[1500];
    for (int i = 0; i < count; ++i) {
        const std::int64_t t0 = now_ns();
        send(fd, query->data(), query->size(), 0);
        const auto n = recv(fd, answer, sizeof answer, 0);
        const std::int64_t t1 = now_ns();
        if (n > 0) {
            std::printf("%.6f\n", static_cast<double>(t1 - t0) / 1e6);
        }
        usleep(interval);
    }
    close(fd);
    return 0;
}
