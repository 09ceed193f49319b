// Fuzzes the probe's command line: whatever the arguments, reading them must
// end in 0 or 1 with nothing read or written out of bounds, and the query
// built from an accepted set must fit its buffer.
//
// Input: the elements after the program name, separated by newlines; the
// last two are the domain and the target, as on tessaro's command line.
// Name resolution goes to the system resolver, so the process first moves
// into a network namespace of its own where no query can leave the machine.
#include "tessaro/probe_config.h"
#include "tessaro/probe_options.h"
#include "tessaro/probe_output.h"
#include "tessaro/probe_query.h"
#include "testing/network_namespace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool isolated = [] {
        const auto failure = enter_private_network_namespace();
        if (!failure.empty()) {
            std::fprintf(stderr, "probe options fuzzing needs isolation: %s\n", failure.c_str());
            std::exit(77);
        }
        set_probe_console(std::fopen("/dev/null", "w"));
        return true;
    }();
    (void)isolated;

    std::vector<std::string> arguments = {"tessaro"};
    std::string element;
    for (std::size_t i = 0; i < size && arguments.size() < 16; ++i) {
        if (data[i] == '\n') {
            arguments.push_back(element);
            element.clear();
        } else if (data[i] != '\0') {
            element.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(element);

    probe_config config;
    const int result = parse_probe_options(config, arguments);
    if (result != 0 && result != 1) {
        std::abort();
    }
    if (result == 0) {
        finalise_query_template(config);
        std::vector<std::uint8_t> buffer(config.buffer_size, 0);
        const auto query = build_query(config, buffer);
        if (query.length > buffer.size()) {
            std::abort();
        }
    }
    return 0;
}
