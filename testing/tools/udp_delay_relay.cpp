// udp-delay-relay: a UDP forwarder that adds a fixed delay in each direction,
// standing in for network latency where the kernel has no netem.
//
//   udp-delay-relay LISTEN UPSTREAM DELAY_MS
//
// LISTEN and UPSTREAM are "address:port" ("[v6]:port" for IPv6); a LISTEN
// port of 0 takes a free one. When ready, it prints "listening ADDRESS:PORT"
// on standard output and flushes. Every client (address and port) gets its
// own upstream socket, so answers go back to whoever asked. Idle clients are
// forgotten after a minute. Stops on SIGTERM or SIGINT.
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

struct client {
    endpoint from;
    int upstream_fd = -1;
    std::int64_t last_used = 0;
};

struct pending {
    std::int64_t due;
    bool to_upstream;
    std::string client_key;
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
    std::printf("listening %s\n", endpoint_text(listen_at).c_str());
    std::fflush(stdout);

    std::map<std::string, client> clients;
    std::priority_queue<pending, std::vector<pending>, std::greater<>> queue;
    std::vector<std::uint8_t> buffer(65536);

    while (stopping == 0) {
        std::vector<pollfd> watched = {{listen_fd, POLLIN, 0}};
        std::vector<std::string> keys = {""};
        for (const auto& [key, c] : clients) {
            watched.push_back({c.upstream_fd, POLLIN, 0});
            keys.push_back(key);
        }
        timespec wait{1, 0};
        if (!queue.empty()) {
            const std::int64_t left = std::max<std::int64_t>(queue.top().due - now_ns(), 0);
            wait = {static_cast<time_t>(left / 1'000'000'000),
                    static_cast<long>(left % 1'000'000'000)};
        }
        if (ppoll(watched.data(), watched.size(), &wait, nullptr) < 0 && errno != EINTR) {
            return 1;
        }
        const std::int64_t now = now_ns();
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if ((watched[i].revents & POLLIN) == 0) {
                continue;
            }
            endpoint from;
            from.length = sizeof from.address;
            const auto n = ::recvfrom(watched[i].fd, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from.address), &from.length);
            if (n < 0) {
                continue;
            }
            std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + n);
            if (i == 0) {
                const std::string key = endpoint_text(from);
                auto& c = clients[key];
                if (c.upstream_fd < 0) {
                    c.from = from;
                    c.upstream_fd = ::socket(upstream.address.ss_family, SOCK_DGRAM, 0);
                    if (c.upstream_fd < 0 ||
                        ::connect(c.upstream_fd, reinterpret_cast<sockaddr*>(&upstream.address),
                                  upstream.length) != 0) {
                        if (c.upstream_fd >= 0) {
                            ::close(c.upstream_fd);
                        }
                        clients.erase(key);
                        continue;
                    }
                }
                c.last_used = now;
                queue.push({now + delay_ns, true, key, std::move(bytes)});
            } else {
                queue.push({now + delay_ns, false, keys[i], std::move(bytes)});
            }
        }
        while (!queue.empty() && queue.top().due <= now_ns()) {
            const pending& next = queue.top();
            const auto found = clients.find(next.client_key);
            if (found != clients.end()) {
                if (next.to_upstream) {
                    ::send(found->second.upstream_fd, next.bytes.data(), next.bytes.size(), 0);
                } else {
                    ::sendto(listen_fd, next.bytes.data(), next.bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&found->second.from.address),
                             found->second.from.length);
                }
            }
            queue.pop();
        }
        for (auto it = clients.begin(); it != clients.end();) {
            if (now - it->second.last_used > 60'000'000'000LL) {
                ::close(it->second.upstream_fd);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [key, c] : clients) {
        ::close(c.upstream_fd);
    }
    ::close(listen_fd);
    return 0;
}
