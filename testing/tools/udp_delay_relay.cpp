// udp-delay-relay: a DNS-over-UDP forwarder that adds a fixed delay in each
// direction, standing in for network latency where the kernel has no netem.
//
//   udp-delay-relay LISTEN UPSTREAM DELAY_MS [drop=N] [slow=N:MS] [tcp]
//
// drop=N loses one reply in N (the Nth, the 2Nth, ...); slow=N:MS holds one
// reply in N (the first, the N+1th, ...) MS milliseconds longer. Both count
// the replies the relay receives from upstream, so the shares are exact over
// any run of N replies and a test sees them on every run, not by luck. tcp
// also carries DNS over TCP, on the same address and port, to the upstream's
// TCP, without a delay (the UDP figures are what the lab's delays shape);
// without it the relay carries UDP only, as a resolver behind a UDP-only
// middlebox does.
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
#include <thread>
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

endpoint tcp_upstream;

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

// Copies bytes both ways between a client and its own upstream connection
// until either side closes.
void splice_connection(int client) {
    const int upstream_fd = ::socket(tcp_upstream.address.ss_family, SOCK_STREAM, 0);
    if (upstream_fd < 0 ||
        ::connect(upstream_fd, reinterpret_cast<sockaddr*>(&tcp_upstream.address),
                  tcp_upstream.length) != 0) {
        ::close(client);
        if (upstream_fd >= 0) {
            ::close(upstream_fd);
        }
        return;
    }
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd watched[2] = {{client, POLLIN, 0}, {upstream_fd, POLLIN, 0}};
        if (::poll(watched, 2, 60'000) <= 0) {
            break;
        }
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            const auto n = ::recv(watched[i].fd, buffer.data(), buffer.size(), 0);
            if (n <= 0 || ::send(watched[1 - i].fd, buffer.data(), static_cast<std::size_t>(n),
                                 MSG_NOSIGNAL) != n) {
                closed = true;
            }
        }
        if (closed) {
            break;
        }
    }
    ::close(client);
    ::close(upstream_fd);
}

bool start_tcp_relay(const endpoint& listen_at, const endpoint& upstream) {
    tcp_upstream = upstream;
    const int fd = ::socket(listen_at.address.ss_family, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&listen_at.address), listen_at.length) != 0 ||
        ::listen(fd, 16) != 0) {
        return false;
    }
    std::thread([fd] {
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            if (client >= 0) {
                std::thread(splice_connection, client).detach();
            }
        }
    }).detach();
    return true;
}

volatile sig_atomic_t stopping = 0;

void stop(int) {
    stopping = 1;
}

} // namespace

int main(int argc, char** argv) {
    endpoint listen_at;
    endpoint upstream;
    long drop_every = 0;
    long slow_every = 0;
    std::int64_t slow_ns = 0;
    bool options_valid = true;
    bool carry_tcp = false;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("drop=", 0) == 0) {
            drop_every = std::atol(option.c_str() + 5);
            options_valid = options_valid && drop_every > 0;
        } else if (option.rfind("slow=", 0) == 0 && option.find(':') != std::string::npos) {
            slow_every = std::atol(option.c_str() + 5);
            slow_ns = std::atoll(option.c_str() + option.find(':') + 1) * 1'000'000;
            options_valid = options_valid && slow_every > 0 && slow_ns > 0;
        } else if (option == "tcp") {
            carry_tcp = true;
        } else {
            options_valid = false;
        }
    }
    if (argc < 4 || !options_valid || !parse_endpoint(argv[1], listen_at) ||
        !parse_endpoint(argv[2], upstream)) {
        std::fprintf(stderr,
                     "usage: udp-delay-relay LISTEN UPSTREAM DELAY_MS [drop=N] [slow=N:MS]\n");
        return 2;
    }
    const std::int64_t delay_ns = std::atoll(argv[3]) * 1'000'000;
    long replies = 0;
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
    if (carry_tcp && !start_tcp_relay(listen_at, upstream)) {
        std::fprintf(stderr, "udp-delay-relay: cannot carry TCP on %s: %s\n", argv[1],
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
                const long number = replies++;
                if (drop_every > 0 && number % drop_every == drop_every - 1) {
                    continue;
                }
                const std::int64_t extra = slow_every > 0 && number % slow_every == 0 ? slow_ns : 0;
                queue.push({now + delay_ns + extra, false, found->second.from, std::move(bytes)});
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
