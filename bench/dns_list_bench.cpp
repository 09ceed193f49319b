// Reading a 1 MiB list document, the list service's answer time on loopback,
// over plain HTTP and over HTTPS, and how long a list request takes to end once
// it is stopped. Run with --benchmark_repetitions to get medians.

#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/http_get.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/scripted_http_server.h"
#include "testing/test_certificates.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <stdlib.h>
#include <string>
#include <thread>

namespace {

// The list's address and authorities as vantoro-cli would read them from
// this process's environment, which the test has set.
list_source source_from_environment() {
    const auto read = settings_from_environment();
    return {read.list_service_url, read.list_service_ca_file};
}

// Views of ten resolvers each until the document reaches `bytes`.
std::string list_document_of_size(std::size_t bytes) {
    std::string document = R"({"status":"success","data":[)";
    for (std::uint32_t view = 0; document.size() + 600 < bytes; ++view) {
        document += view == 0 ? "" : ",";
        document += R"({"view_name":"operator )" + std::to_string(view) + R"(","info":[)";
        for (std::uint32_t i = 0; i < 10; ++i) {
            const std::uint32_t n = view * 10 + i;
            document += i == 0 ? "" : ",";
            document += R"({"vip":")" + std::to_string(1 + (n >> 16) % 223) + "." +
                        std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255) + "." +
                        std::to_string(1 + i) + R"(","uptime":"99.9%"})";
        }
        document += "]}";
    }
    document += "]}";
    return document;
}

void read_1mib_list_document(benchmark::State& state) {
    const std::string body = list_document_of_size(dns_list_format::max_body_bytes);
    discarding_log log;
    std::size_t resolvers = 0;
    std::uint32_t unnamed_views = 0;
    for (auto _ : state) {
        dns_list list;
        const auto code =
            read_dns_list_document(parse_dns_list_body(body), list, log, unnamed_views);
        if (code != result_code::success) {
            state.SkipWithError("the document was not read");
            break;
        }
        resolvers = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["resolvers"] = static_cast<double>(resolvers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(read_1mib_list_document)->Unit(benchmark::kMillisecond);

// The widest body the size cap lets through: a third of a million empty
// objects, which the reader must refuse in time linear in the body.
void read_1mib_of_empty_objects(benchmark::State& state) {
    std::string body = R"({"status":"success","data":[{})";
    while (body.size() + 5 < dns_list_format::max_body_bytes) {
        body += ",{}";
    }
    body += "]}";
    discarding_log log;
    std::uint32_t unnamed_views = 0;
    for (auto _ : state) {
        dns_list list;
        const auto code =
            read_dns_list_document(parse_dns_list_body(body), list, log, unnamed_views);
        benchmark::DoNotOptimize(code);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(read_1mib_of_empty_objects)->Unit(benchmark::kMillisecond);

// Reference in the same run: only building and freeing nlohmann's tree of the
// same body, which the reading above builds and then walks. On a shared
// machine the ratio of the two says more than either time alone.
void reference_json_tree_of_1mib_document(benchmark::State& state) {
    const std::string body = list_document_of_size(dns_list_format::max_body_bytes);
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(reference_json_tree_of_1mib_document)->Unit(benchmark::kMillisecond);

list_service_process& shipped_list_service() {
    static list_service_process service;
    return service;
}

// One GET on a new connection, as every list request makes it.
void list_service_answer(benchmark::State& state) {
    const std::string url = "http://" + shipped_list_service().host() + "/Api/getLdns";
    for (auto _ : state) {
        const http_get_outcome answer =
            http_get(url, {std::chrono::seconds(5), dns_list_format::max_body_bytes});
        if (answer.status != 200) {
            state.SkipWithError("the service did not answer 200");
            break;
        }
    }
}
BENCHMARK(list_service_answer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The product's list request, repeated, to whatever address the environment names.
void request_until_done(benchmark::State& state) {
    discarding_log log;
    for (auto _ : state) {
        dns_list list;
        if (dns_list_client(source_from_environment()).request_dns_list(list, log) !=
            result_code::success) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}

// The whole list request of the product against the shipped list.
void request_dns_list_from_service(benchmark::State& state) {
    ::setenv("VANTORO_LIST_HOST", shipped_list_service().host().c_str(), 1);
    request_until_done(state);
}
BENCHMARK(request_dns_list_from_service)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same over HTTPS: a new TLS handshake with a full certificate check on
// every request, against the plain request above in the same run.
void request_dns_list_over_https(benchmark::State& state) {
    static const test_certificates certificates;
    static list_service_process service(
        {"--tls-cert", certificates.good().certificate, "--tls-key", certificates.good().key});
    ::setenv("VANTORO_LIST_URL", ("https://" + service.host() + "/Api/getLdns").c_str(), 1);
    ::setenv("VANTORO_LIST_CA", certificates.authority().c_str(), 1);
    request_until_done(state);
    ::unsetenv("VANTORO_LIST_URL");
    ::unsetenv("VANTORO_LIST_CA");
}
BENCHMARK(request_dns_list_over_https)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From the stop flag turning true to request_dns_list returning, while the
// service keeps the exchange open: silent (argument 0) or trickling a body
// (argument 1). The time-out is far away, so only the stop can end it.
void stop_of_a_list_request(benchmark::State& state) {
    using namespace std::chrono_literals;
    const bool trickle = state.range(0) != 0;
    scripted_http_server server(
        trickle ? http_script{{scripted_http_server::response_head(200, "application/json"), " "},
                              20ms,
                              true}
                : http_script{{}, 0ms, false, true});
    ::setenv("VANTORO_LIST_HOST", server.host().c_str(), 1);
    discarding_log log;
    for (auto _ : state) {
        const std::size_t seen = server.connections_seen();
        stop_signal stop;
        std::chrono::steady_clock::time_point stopped_at;
        std::thread stopper([&] {
            while (server.connections_seen() == seen) {
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(100ms);
            stopped_at = std::chrono::steady_clock::now();
            stop.request();
        });
        dns_list list;
        const result_code result =
            dns_list_client(source_from_environment(), std::chrono::seconds(60))
                .request_dns_list(list, log, &stop);
        const auto returned_at = std::chrono::steady_clock::now();
        stopper.join();
        if (result != result_code::stopped) {
            state.SkipWithError("the request did not end as stopped");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(returned_at - stopped_at).count());
    }
    ::unsetenv("VANTORO_LIST_HOST");
}
BENCHMARK(stop_of_a_list_request)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    ::setenv("VANTORO_BINARY_DIR", VANTORO_BUILD_DIR, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
