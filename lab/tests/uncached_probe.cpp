// Measures resolvers the way the selector's probe does, for the lab's checks
// and bench/uncached_spread.sh: per round and resolver, optionally the cached
// figure (ping_dns_exact for the test domain), then the uncached lookups
// under the uncached zone. One line per resolver and round:
//   ADDRESS CACHED_MS|- UNCACHED_MS LOST REDIRECTS(0|1)
// usage: uncached-probe [--cached] [--count N] [--rounds R] ADDRESS...
#include "core/settings.h"
#include "probe/ping_dns.h"
#include "probe/uncached_lookup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Returns 64 so that main can print the text and leave in one statement. The other exits of main
// differ: 2 for a refused setting, 1 for a failed measurement, 0 when every round ran.
int usage() {
    std::fputs("usage: uncached-probe [--cached] [--count N] [--rounds R] ADDRESS...\n", stderr);
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    bool cached = false;
    unsigned long count = 3;
    unsigned long rounds = 1;
    std::vector<std::string> addresses;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--cached") {
            cached = true;
        } else if ((argument == "--count" || argument == "--rounds") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(argv[++i], &end, 10);
            // The end pointer catches trailing text, so "3x" is refused, and so is a word without
            // digits. An empty value reads as 0, and "-1" wraps round to a huge number, so the
            // range check refuses both.
            if (*end != '\0' || value == 0 || value > 100) {
                return usage();
            }
            (argument == "--count" ? count : rounds) = value;
        } else if (argument.starts_with("-")) {
            // An option given last, without its value, also ends up here, because the branch above
            // needs an argument after it.
            return usage();
        } else {
            addresses.emplace_back(argument);
        }
    }
    if (addresses.empty()) {
        return usage();
    }
    const auto read = settings::read([](const char* name) { return std::getenv(name); });
    for (const auto& refused : read.refused) {
        // A refused VANTORO_PROBE_PARALLEL does not matter here, as the loops below measure one
        // address after another.
        if (refused.variable != "VANTORO_PROBE_PARALLEL") {
            std::fprintf(stderr, "%s\n", refused.problem.c_str());
            return 2;
        }
    }
    const std::string domain = read.test_domain;
    const std::string zone = read.uncached_zone;
    // Rounds are the outer loop, so two addresses in two rounds are measured as A B A B and not A
    // A B B.
    for (unsigned long round = 0; round < rounds; ++round) {
        for (const auto& address : addresses) {
            std::string cached_text = "-";
            if (cached) {
                double average = 0;
                const auto code = ping_dns_exact(ping_dns_request{address, domain}, average);
                // A failed cached lookup only marks its column; the uncached measurement still
                // runs.
                cached_text = code == result_code::success ? std::to_string(average) : "failed";
            }
            uncached_request request;
            request.address = address;
            request.zone = zone;
            request.count = static_cast<std::uint32_t>(count);
            uncached_result result;
            const auto code = measure_uncached(request, result);
            if (code != result_code::success) {
                std::fprintf(stderr, "%s: result code %d\n", address.c_str(),
                             static_cast<int>(code));
                // One failed measurement ends the whole run; lines printed before it stand.
                return 1;
            }
            std::printf("%s %s %.3f %u %d\n", address.c_str(), cached_text.c_str(),
                        result.uncached_ms, result.lost, result.redirects ? 1 : 0);
            // Output to a pipe or file is buffered in blocks, so without the flush a reader would
            // see results late.
            std::fflush(stdout);
        }
    }
    return 0;
}
