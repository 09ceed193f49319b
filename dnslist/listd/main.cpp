// vantoro-listd: serves a list document on GET /Api/getLdns for the product
// to download, on loopback unless told otherwise.

#include "dnslist/listd/list_document_file.h"
#include "dnslist/listd/list_service.h"
#include "dnslist/listd/listen_address.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* usage =
    "usage: vantoro-listd [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE] [FILE]\n"
    "Serves FILE (default: the list shipped with the sources) as\n"
    "GET /Api/getLdns. Listens on 127.0.0.1:8053 unless told otherwise;\n"
    "port 0 picks a free port. Prints the address it serves on.\n"
    "With --tls-cert (a PEM certificate chain, the server's own first) and\n"
    "--tls-key (its PEM private key) it serves HTTPS instead of plain HTTP.\n";

// How long a stop waits for open connections to finish.
constexpr std::chrono::seconds stop_grace{2};

struct options {
    std::string file = VANTORO_SHIPPED_LIST_PATH;
    std::string listen = "127.0.0.1:8053";
    std::string tls_certificate;
    std::string tls_key;
};

// "--name VALUE" or "--name=VALUE" at argv[i]; advances i past the value.
bool take_value(const std::string& name, int argc, char** argv, int& i, std::string& value) {
    const std::string argument = argv[i];
    if (argument == name && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    if (argument.starts_with(name + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

std::optional<options> parse_options(int argc, char** argv) {
    options result;
    bool have_file = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (take_value("--listen", argc, argv, i, result.listen) ||
            take_value("--tls-cert", argc, argv, i, result.tls_certificate) ||
            take_value("--tls-key", argc, argv, i, result.tls_key)) {
            continue;
        }
        if (!argument.starts_with("-") && !have_file) {
            result.file = argument;
            have_file = true;
        } else {
            return std::nullopt;
        }
    }
    // A certificate without its key, or a key alone, is a mistake, not a wish
    // for plain HTTP.
    if (result.tls_certificate.empty() != result.tls_key.empty()) {
        return std::nullopt;
    }
    return result;
}

void print_warnings(const std::string& warnings) {
    std::istringstream lines(warnings);
    for (std::string line; std::getline(lines, line);) {
        std::fprintf(stderr, "vantoro-listd: warning: %s\n", line.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    const auto parsed = parse_options(argc, argv);
    if (!parsed) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto address = parse_listen_address(parsed->listen);
    if (!address) {
        std::fprintf(stderr, "vantoro-listd: \"%s\" is not an ADDRESS:PORT to listen on\n",
                     parsed->listen.c_str());
        return 2;
    }

    list_document_file file = load_list_document_file(parsed->file);
    if (!file.problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: %s is not a list document: %s\n", parsed->file.c_str(),
                     file.problem.c_str());
        return 1;
    }
    print_warnings(file.warnings);

    // Every thread, the server's included, inherits this mask; the signals
    // reach only the thread that waits for them and stops the server.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    list_service service(std::move(file.body));
    const bool secure = !parsed->tls_certificate.empty();
    if (secure) {
        const std::string problem = service.use_tls(parsed->tls_certificate, parsed->tls_key);
        if (!problem.empty()) {
            std::fprintf(stderr, "vantoro-listd: cannot serve HTTPS: %s\n", problem.c_str());
            return 1;
        }
    }
    const int port = service.bind(address->host, address->port);
    if (port < 0) {
        std::fprintf(stderr, "vantoro-listd: cannot listen on %s\n", parsed->listen.c_str());
        return 1;
    }
    const bool ipv6 = address->host.find(':') != std::string::npos;
    std::printf("vantoro-listd: serving %s on %s://%s%s%s:%d/Api/getLdns\n", parsed->file.c_str(),
                secure ? "https" : "http", ipv6 ? "[" : "", address->host.c_str(), ipv6 ? "]" : "",
                port);
    std::fflush(stdout);

    std::atomic<bool> signalled{false};
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        signalled = true;
        service.stop();
        // The server waits for its open connections; an idle or stalled client
        // must not keep the service from stopping.
        std::unique_lock lock(mutex);
        if (!finished_changed.wait_for(lock, stop_grace, [&] { return finished; })) {
            std::fputs("vantoro-listd: stopping with connections still open\n", stderr);
            std::_Exit(0);
        }
    });
    const bool served = service.run();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finished_changed.notify_all();
    // When serving ended by itself, wake the stopper so that it can be joined.
    if (!signalled) {
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return served ? 0 : 1;
}
