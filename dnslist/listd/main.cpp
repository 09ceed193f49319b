// vantoro-listd: serves a list document on GET /Api/getLdns for the product
// to download, on loopback unless told otherwise.

#include "core/data_files.h"
#include "dnslist/listd/list_document_file.h"
#include "dnslist/listd/list_service.h"
#include "dnslist/listd/listen_address.h"
#include "dnslist/listd/systemd_socket.h"
#include "dnslist/listd/tls_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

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

// How long a stop gives the answers under way to finish.
constexpr std::chrono::seconds stop_grace{2};
// Connections the service holds at most: far more than a machine's clients,
// few enough that their memory stays small.
constexpr std::size_t max_connections = 4096;
// Descriptors that are not connections: the standard streams, the listening
// socket, the server's event and wake-up descriptors, the stop signals.
constexpr rlim_t other_descriptors = 32;

struct options {
    std::string file; // empty: the shipped list
    std::string listen = "127.0.0.1:8053";
    bool listen_given = false;
    std::string tls_certificate;
    std::string tls_key;
    bool tls_given = false;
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
            result.tls_given = true;
            continue;
        }
        if (!argument.starts_with("-") && !have_file) {
            result.file = argument;
            have_file = true;
        } else {
            return std::nullopt;
        }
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

// Before the service serves, a stop signal ends the process at once, whatever
// start-up is doing: nothing is open that needs closing.
extern "C" void stop_while_starting(int) {
    ::_exit(0);
}

// A certificate without its key, a key alone or an empty file name is a
// mistake, never a wish for plain HTTP. Empty when the options make sense.
std::string tls_option_problem(const options& given) {
    if (!given.tls_given) {
        return {};
    }
    if (given.tls_certificate.empty() || given.tls_key.empty()) {
        return "--tls-cert and --tls-key both need a file name";
    }
    return {};
}

// Raises the soft limit on open descriptors as far as the service can use
// (the hard limit allows it without privileges) and returns how many
// connections fit below it.
std::size_t connection_room() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 64;
    }
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, max_connections + other_descriptors);
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    const rlim_t spare =
        limit.rlim_cur > other_descriptors + 16 ? limit.rlim_cur - other_descriptors : 16;
    return static_cast<std::size_t>(std::min<rlim_t>(spare, max_connections));
}

// Waits for a stop signal, ending the connections that wait too long in the
// meantime.
void serve_until_stopped(list_service& service, int stop_signals) {
    for (;;) {
        const auto next = service.end_overdue();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        pollfd stop{stop_signals, POLLIN, 0};
        const int ready =
            ::poll(&stop, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1000)));
        if (ready > 0) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    struct sigaction stop_action {};
    stop_action.sa_handler = stop_while_starting;
    sigemptyset(&stop_action.sa_mask);
    sigaction(SIGINT, &stop_action, nullptr);
    sigaction(SIGTERM, &stop_action, nullptr);
    // A client that resets its connection must not end the service.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    const auto parsed = parse_options(argc, argv);
    if (!parsed) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (const std::string problem = tls_option_problem(*parsed); !problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: %s\n%s", problem.c_str(), usage);
        return 2;
    }
    const auto address = parse_listen_address(parsed->listen);
    if (!address) {
        std::fprintf(stderr, "vantoro-listd: \"%s\" is not an ADDRESS:PORT to listen on\n",
                     parsed->listen.c_str());
        return 2;
    }

    systemd_socket handed_over = take_systemd_socket();
    if (!handed_over.problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: %s\n", handed_over.problem.c_str());
        return 1;
    }
    if (handed_over.descriptor.valid() && parsed->listen_given) {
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

    const bool secure = parsed->tls_given;
    tls_files tls;
    if (secure) {
        tls = load_tls_files(parsed->tls_certificate, parsed->tls_key);
        if (!tls.problem.empty()) {
            std::fprintf(stderr, "vantoro-listd: cannot serve HTTPS: %s\n", tls.problem.c_str());
            return 1;
        }
    }

    list_service::settings settings;
    settings.connections.room = connection_room();
    file_descriptor listener = std::move(handed_over.descriptor);
    if (!listener.valid()) {
        listener = listen_on(*address);
        if (!listener.valid()) {
            std::fprintf(stderr, "vantoro-listd: cannot listen on %s\n", parsed->listen.c_str());
            return 1;
        }
    }
    const std::string serving_on = socket_address(listener.get());

    // From here a stop is orderly: the signals wait in the descriptor the
    // main thread watches, and every thread, the server's included, inherits
    // the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    const file_descriptor stop_descriptor(::signalfd(-1, &stop_signals, SFD_CLOEXEC));
    if (!stop_descriptor.valid()) {
        std::fprintf(stderr, "vantoro-listd: cannot wait for stop signals: %s\n",
                     std::strerror(errno));
        return 1;
    }

    list_service service(std::move(file.body), settings);
    if (const std::string problem = service.start(std::move(listener), secure ? &tls : nullptr);
        !problem.empty()) {
        std::fprintf(stderr, "vantoro-listd: cannot serve on %s: %s\n", serving_on.c_str(),
                     problem.c_str());
        return 1;
    }
    std::printf("vantoro-listd: serving %s on %s://%s/Api/getLdns\n", path->c_str(),
                secure ? "https" : "http", serving_on.c_str());
    std::fflush(stdout);

    serve_until_stopped(service, stop_descriptor.get());
    if (!service.stop(stop_grace)) {
        std::fputs("vantoro-listd: stopping with connections still open\n", stderr);
    }
    return 0;
}
