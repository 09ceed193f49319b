// vantoro-listd: serves a list document on GET /Api/getLdns for the product
// to download, on loopback unless told otherwise.

#include "core/data_files.h"
#include "dnslist/listd/list_document_file.h"
#include "dnslist/listd/list_service.h"
#include "dnslist/listd/listen_address.h"
#include "dnslist/listd/systemd_socket.h"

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
#include <string_view>
#include <thread>

namespace {

constexpr const char* usage =
    "usage: vantoro-listd [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE] [FILE]\n"
    "Serves FILE (default: the installed list, share/vantoro/dns_list.json) as\n"
    "GET /Api/getLdns. Listens on 127.0.0.1:8053 unless told otherwise;\n"
    "port 0 picks a free port. Prints the address it serves on. Under socket\n"
    "activation it serves on the socket systemd hands over instead.\n"
    "With --tls-cert (a PEM certificate chain, the server's own first) and\n"
    "--tls-key (its PEM private key) it serves HTTPS instead of plain HTTP.\n";

constexpr std::string_view shipped_list_name = "dns_list.json";

// How long a stop waits for open connections to finish.
constexpr std::chrono::seconds stop_grace{2};

struct options {
    std::string file; // empty: the shipped list
    std::string listen = "127.0.0.1:8053";
    bool listen_given = false;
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
        if (take_value("--listen", argc, argv, i, result.listen)) {
            result.listen_given = true;
            continue;
        }
        if (take_value("--tls-cert", argc, argv, i, result.tls_certificate) ||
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

// The list to serve: the one named, or the one installed with the program.
std::optional<std::string> list_file(const options& parsed) {
    if (!parsed.file.empty()) {
        return parsed.file;
    }
    if (const auto shipped = data_files::find(shipped_list_name)) {
        return shipped->string();
    }
    const auto folder = data_files::installed_folder(data_files::own_executable());
    std::fprintf(stderr, "vantoro-listd: no list given and none installed (looked for %s)\n",
                 (folder / shipped_list_name).c_str());
    return std::nullopt;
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

    const systemd_socket handed_over = take_systemd_socket();
    if (!handed_over.problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: %s\n", handed_over.problem.c_str());
        return 1;
    }
    if (handed_over.descriptor >= 0 && parsed->listen_given) {
        std::fputs("vantoro-listd: --listen cannot be used with a socket from systemd\n", stderr);
        return 2;
    }

    const auto path = list_file(*parsed);
    if (!path) {
        return 1;
    }
    list_document_file file = load_list_document_file(*path);
    if (!file.problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: %s is not a list document: %s\n", path->c_str(),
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
    std::string serving_on;
    if (handed_over.descriptor >= 0) {
        if (service.adopt(handed_over.descriptor) < 0) {
            std::fputs("vantoro-listd: the socket from systemd is not a listening TCP socket\n",
                       stderr);
            return 1;
        }
        serving_on = socket_address(handed_over.descriptor);
    } else {
        const int port = service.bind(address->host, address->port);
        if (port < 0) {
            std::fprintf(stderr, "vantoro-listd: cannot listen on %s\n", parsed->listen.c_str());
            return 1;
        }
        const bool ipv6 = address->host.find(':') != std::string::npos;
        serving_on =
            (ipv6 ? "[" + address->host + "]" : address->host) + ":" + std::to_string(port);
    }
    std::printf("vantoro-listd: serving %s on %s://%s/Api/getLdns\n", path->c_str(),
                secure ? "https" : "http", serving_on.c_str());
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
