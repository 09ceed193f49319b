// dot-figures: DNS over TLS beside plain UDP for one real unbound, in a
// network namespace of its own (needs root).
//
//   dot-figures [ROUNDS]        (default 50)
//
// Each round measures the server once over TLS (measure_dot: a fresh
// connection, the handshake, three queries) and asks it three queries over
// UDP (exchange_dns_query, one after the other), both for the same name from
// the server's local data, so no recursion weighs in. Prints the medians over
// the rounds, the whole call's time, and what loading the system's trust
// store costs (once per job).
#include "probe/dns_exchange.h"
#include "probe/dot_exchange.h"
#include "testing/network_namespace.h"
#include "testing/test_certificates.h"
#include "testing/unbound_dot_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Takes its own copy because it sorts, so the caller's samples keep their round order. An even
// count gives the mean of the two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3. No samples
// gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times one whole measure_dot call from outside, while the call leaves its own finer figures in
// `result`. Any status but the expected one ends the process with 1, so a caller that gets a time
// back can use the figures in `result`.
double call_ms(const dot_request& request, dot_result& result, dot_status expected) {
    const auto start = std::chrono::steady_clock::now();
    const auto status = measure_dot(request, result);
    // The clock is read before the status is looked at, so the check adds nothing to the time.
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (status != expected) {
        std::fprintf(stderr, "dot-figures: measure_dot ended %d (%s), not %d\n",
                     static_cast<int>(status), result.detail.c_str(), static_cast<int>(expected));
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    // atoi turns text that is not a number into 0, so "abc" ends in the usage message just like 0
    // or a negative count.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: dot-figures [ROUNDS]\n");
        return 64;
    }
    // Has to come before the server starts: server and queries then share the new namespace's own
    // loopback, where a systemd-resolved of the host, listening on the same address, is not in the
    // way.
    if (const auto failure = enter_private_network_namespace(); !failure.empty()) {
        std::fprintf(stderr, "dot-figures: %s\n", failure.c_str());
        return 1;
    }
    const test_certificates certificates;
    unbound_dot_server::options settings;
    settings.addresses = {"127.0.0.53"};
    settings.certificate = certificates.good().certificate;
    settings.key = certificates.good().key;
    const unbound_dot_server server(settings);

    // Loaded once, outside the rounds, so its cost stays out of the whole-call time. The request
    // keeps only a pointer to it, so it must outlive the loop.
    const dot_trust_store authority(certificates.authority());
    dot_request tls;
    tls.address = "127.0.0.53";
    tls.tls_name = "localhost";
    tls.test_domain = unbound_dot_server::www_name;
    tls.trust = &authority;

    dns_exchange_request udp;
    // The result is dereferenced without a check, which relies on this literal being a valid
    // numeric address; it must also stay the one the server listens on.
    udp.server = *dns_server_address("127.0.0.53", 53);
    udp.question = dns_question{unbound_dot_server::www_name};

    std::vector<double> handshake, first, later, whole_call, system_store_load, udp_first,
        udp_later;
    for (int round = 0; round < rounds; ++round) {
        dot_result result;
        whole_call.push_back(call_ms(tls, result, dot_status::measured));
        handshake.push_back(result.handshake_ms);
        first.push_back(result.first_query_ms);
        later.push_back(result.later_queries_ms);
        // This store is built only to be timed; the TLS call above uses `authority`. The clock is
        // read again while the store still exists, so freeing it at the end of the round is not
        // counted.
        const auto loading = std::chrono::steady_clock::now();
        const dot_trust_store system_store;
        system_store_load.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loading)
                .count());

        // The first UDP query is kept apart and the other two are averaged, to match the DoT
        // figures. Times of 0.30, 0.10 and 0.14 ms give 0.30 as first and 0.24 / 2 = 0.12 as
        // later.
        double later_sum = 0;
        for (int query = 0; query < 3; ++query) {
            const auto answer = exchange_dns_query(udp);
            // One missing or unwanted answer ends the whole run, so no round adds a partial figure
            // and each list holds one entry per round when the medians are taken.
            if (answer.status != exchange_status::answered || !answer.wanted) {
                std::fprintf(stderr, "dot-figures: no UDP answer\n");
                return 1;
            }
            if (query == 0) {
                udp_first.push_back(answer.elapsed_ms);
            } else {
                later_sum += answer.elapsed_ms;
            }
        }
        // The 2 is the number of queries after the first; it has to change together with the loop
        // bound above.
        udp_later.push_back(later_sum / 2);
    }

    std::printf("unbound %s on 127.0.0.53, %d rounds, medians in ms\n",
                unbound_dot_server::binary().c_str(), rounds);
    std::printf("  DoT handshake (TCP + TLS, certificate check)  %8.3f\n", median(handshake));
    std::printf("  DoT first query                                %8.3f\n", median(first));
    std::printf("  DoT later queries (mean of 2)                  %8.3f\n", median(later));
    std::printf("  UDP first query                                %8.3f\n", median(udp_first));
    std::printf("  UDP later queries (mean of 2)                  %8.3f\n", median(udp_later));
    std::printf("  measure_dot whole call                         %8.3f\n", median(whole_call));
    std::printf("  loading the system trust store                 %8.3f\n",
                median(system_store_load));
    // Both ratios divide medians taken over all rounds; they are not medians of each round's
    // ratio.
    std::printf("  ratio DoT later / UDP later                    %8.2f\n",
                median(later) / median(udp_later));
    // What a single lookup costs when the TLS connection must first be made, against one UDP
    // lookup: 1.5 ms of handshake and 0.1 ms of query over 0.05 ms give 32.
    std::printf("  ratio DoT handshake + first / UDP first        %8.2f\n",
                (median(handshake) + median(first)) / median(udp_first));
    return 0;
}
