// udp-delay-relay: a DNS-over-UDP forwarder that adds a fixed delay in each
// direction, standing in for network latency where the kernel has no netem.
//
//   udp-delay-relay LISTEN UPSTREAM DELAY_MS
//
// LISTEN and UPSTREAM are "address:port" ("[v6]:port" for IPv6); a LISTEN
// port of 0 takes a free one. When ready, it prints "listening ADDRESS:PORT"
// on standard output and flushes. All queries share one upstream socket and
// an answer goes back to the client that last sent a query with its ID, so a
// client's first query costs the relay no more than its hundredth (a socket
// per client would add its set-up time to every new client's first answer).
// Stops on SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

bool parse_endpoint(const std::string& text, endpoint& out) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string host = text.substr(0, colon);
    const int port = std::atoi(text.c_str() + colon + 1);
    if (port < 0 || port > 65535) {
        return false;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        auto& in6 = reinterpret_cast<sockaddr_in6&>(out.address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<std::uint16_t>(port));
        out.length = sizeof in6;
        return inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) == 1;
    }
    auto& in4 = reinterpret_cast<sockaddr_in&>(out.address);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    out.length = sizeof in4;
    return inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1;
}

std::string endpoint_text(const endpoint& e) {
    char host[INET6_ADDRSTRLEN] = {};
    std::uint16_t port = 0;
    if (e.address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(e.address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(e.address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

std::int64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct asker {
    endpoint from;
    std::int64_t when = 0;
};

struct pending {
    std::int64_t due;
    bool to_upstream;
    endpoint to; // the client, for an answer
    std::vector<std::uint8_t> bytes;
    bool operator>(const pending& other) const { return due > other.due; }
};

volatile sig_atomic_t stopping = 0;

void stop(int) {
    stopping = 1;
}

} // namespace

int main(int argc, char** argv) {
    endpoint listen_at;
    endpoint upstream;
    if (argc != 4 || !parse_endpoint(argv[1], listen_at) || !parse_endpoint(argv[2], upstream)) {
        std::fprintf(stderr, "usage: udp-delay-relay LISTEN UPSTREAM DELAY_MS\n");
        return 2;
    }
    const std::int64_t delay_ns = std::atoll(argv[3]) * 1'000'000;
    // Wake-ups on time matter more here than power: no timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    struct sigaction action {};
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int listen_fd = ::socket(listen_at.address.ss_family, SOCK_DGRAM, 0);
    if (listen_fd < 0 ||
        ::bind(listen_fd, reinterpret_cast<sockaddr*>(&listen_at.address), listen_at.length) != 0 ||
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&listen_at.address),
                      &listen_at.length) != 0) {
        std::fprintf(stderr, "udp-delay-relay: cannot bind %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    const int upstream_fd = ::socket(upstream.address.ss_family, SOCK_DGRAM, 0);
    if (upstream_fd < 0 || ::connect(upstream_fd, reinterpret_cast<sockaddr*>(&upstream.address),
                                     upstream.length) != 0) {
        std::fprintf(stderr, "udp-delay-relay: cannot reach %s: %s\n", argv[2],
                     std::strerror(errno));
        return 1;
    }
    std::printf("listening %s\n", endpoint_text(listen_at).c_str());
    std::fflush(stdout);

    std::map<std::uint16_t, asker> askers; // by DNS ID
    std::priority_queue<pending, std::vector<pending>, std::greater<>> queue;
    std::vector<std::uint8_t> buffer(65536);

    while (stopping == 0) {
        pollfd watched[2] = {{listen_fd, POLLIN, 0}, {upstream_fd, POLLIN, 0}};
        timespec wait{1, 0};
        if (!queue.empty()) {
            const std::int64_t left = std::max<std::int64_t>(queue.top().due - now_ns(), 0);
            wait = {static_cast<time_t>(left / 1'000'000'000),
                    static_cast<long>(left % 1'000'000'000)};
        }
        if (ppoll(watched, 2, &wait, nullptr) < 0 && errno != EINTR) {
            return 1;
        }
        const std::int64_t now = now_ns();
        for (const auto& w : watched) {
            if ((w.revents & POLLIN) == 0) {
                continue;
            }
            endpoint from;
            from.length = sizeof from.address;
            const auto n = ::recvfrom(w.fd, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from.address), &from.length);
            if (n < 2) {
                continue; // not a DNS message: no ID to route the answer by
            }
            const auto id = static_cast<std::uint16_t>(buffer[0] << 8 | buffer[1]);
            std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + n);
            if (w.fd == listen_fd) {
                askers[id] = {from, now};
                queue.push({now + delay_ns, true, {}, std::move(bytes)});
            } else if (const auto found = askers.find(id); found != askers.end()) {
                queue.push({now + delay_ns, false, found->second.from, std::move(bytes)});
            }
        }
        while (!queue.empty() && queue.top().due <= now_ns()) {
            const pending& next = queue.top();
            if (next.to_upstream) {
                ::send(upstream_fd, next.bytes.data(), next.bytes.size(), 0);
            } else {
                ::sendto(listen_fd, next.bytes.data(), next.bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&next.to.address), next.to.length);
            }
            queue.pop();
        }
        std::erase_if(askers, [now](const auto& entry) {
            return now - entry.second.when > 60'000'000'000LL;
        });
    }
    ::close(upstream_fd);
    ::close(listen_fd);
    return 0;
}
