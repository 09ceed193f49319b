// How long one switchable-adapter listing takes against the NetworkManager
// stand-in with eight IP-enabled devices, and how many D-Bus calls it costs.
// Needs root: it makes a network namespace of its own for the devices'
// interfaces and never touches the machine's real bus or network.
//
//   build/bench/adapters_bench --benchmark_repetitions=5
#include "adapters/adapter_dns.h"
#include "adapters/linux/nm_adapter_config.h"
#include "testing/nm_standin_fixture.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

void list_switchable_adapters_8_devices(benchmark::State& state) {
    nm_adapter_config config;
    discarding_log log;
    std::size_t listed = 0;
    for (auto _ : state) {
        std::vector<adapter_info> out;
        if (list_switchable_adapters(config, out, log) != result_code::success) {
            state.SkipWithError("listing failed");
            break;
        }
        listed = out.size();
    }
    state.counters["adapters"] = static_cast<double>(listed);
    state.counters["bus_calls_per_listing"] =
        state.iterations() == 0
            ? 0.0
            : static_cast<double>(config.bus_calls()) / static_cast<double>(state.iterations());
}
BENCHMARK(list_switchable_adapters_8_devices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    setenv("VANTORO_SOURCE_DIR", VANTORO_SOURCE_DIR_DEFAULT, 0);
    const std::string devices = nm_standin::directory() + "/eight_devices.json";
    if (const auto why = enter_private_network(devices); !why.empty()) {
        std::fprintf(stderr, "adapters_bench: %s\n", why.c_str());
        return 1;
    }
    nm_standin standin;
    if (const auto why = standin.start(devices); !why.empty()) {
        std::fprintf(stderr, "adapters_bench: %s\n", why.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
