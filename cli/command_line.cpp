#include "cli/command_line.h"

#include "core/settings.h"

#include <charconv>
#include <cstdint>

namespace {

// The key as `adapters` prints it: plain decimal, 32 bits, nothing else.
bool parse_key(const std::string& text, adapter_key& key) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value > 0xFFFFFFFFull) {
        return false;
    }
    key = static_cast<adapter_key>(value);
    return true;
}

// The options of a probing command: only --parallel N (or --parallel=N).
bool parse_probing_options(const std::vector<std::string>& arguments, cli_command& command,
                           std::string& error) {
    const std::string& name = arguments.front();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (argument == "--parallel") {
            if (i + 1 == arguments.size()) {
                error = "--parallel needs a count from 1 to 64";
                return false;
            }
            value = arguments[++i];
        } else if (argument.starts_with("--parallel=")) {
            value = argument.substr(std::string_view("--parallel=").size());
        } else {
            error = "'" + name + "' takes no argument '" + argument + "' (only --parallel N)";
            return false;
        }
        if (!settings::parse_probe_parallel(value, command.parallel)) {
            error = "--parallel must be a whole number from 1 to 64: '" + value + "'";
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<cli_command> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
    if (arguments.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    const auto& name = arguments.front();
    const auto expect_count = [&](std::size_t count) {
        if (arguments.size() != count) {
            error = "'" + name + "' takes " +
                    (count == 1   ? std::string("no arguments")
                     : count == 2 ? std::string("KEY")
                                  : std::string("KEY and ADDRESS"));
            return false;
        }
        return true;
    };
    cli_command command;
    if (name == "--help" || name == "-h" || name == "help") {
        command.what = cli_command::kind::help;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "auto" || name == "dns") {
        command.what =
            name == "auto" ? cli_command::kind::auto_optimise : cli_command::kind::list_dns;
        return parse_probing_options(arguments, command, error) ? std::optional(command)
                                                                : std::nullopt;
    }
    if (name == "adapters") {
        command.what = cli_command::kind::list_adapters;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "switch") {
        // --tls may stand anywhere after the command, once.
        std::vector<std::string> rest;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == "--tls" && !command.tls) {
                command.tls = true;
            } else {
                rest.push_back(arguments[i]);
            }
        }
        if (rest.size() != 2) {
            error = "'switch' takes KEY and ADDRESS (and --tls)";
            return std::nullopt;
        }
        command.what = cli_command::kind::switch_dns;
        if (!parse_key(rest[0], command.key)) {
            error =
                "KEY must be an adapter key in decimal, as 'adapters' prints it: '" + rest[0] + "'";
            return std::nullopt;
        }
        command.address = rest[1];
        if (command.address.empty()) {
            error = "ADDRESS is empty";
            return std::nullopt;
        }
        return command;
    }
    if (name == "restore") {
        if (!expect_count(2)) {
            return std::nullopt;
        }
        command.what = cli_command::kind::restore_dns;
        if (!parse_key(arguments[1], command.key)) {
            error = "KEY must be an adapter key in decimal, as 'adapters' prints it: '" +
                    arguments[1] + "'";
            return std::nullopt;
        }
        return command;
    }
    error = "unknown command '" + name + "'";
    return std::nullopt;
}

const char* usage_text() {
    return "usage: vantoro-cli COMMAND\n"
           "\n"
           "Finds the fastest DNS resolver and writes it into the busiest adapter.\n"
           "\n"
           "commands:\n"
           "  auto [--parallel N]  download the list, probe it and switch the busiest\n"
           "                       adapter to the fastest pair\n"
           "  dns [--parallel N]   download the list and probe it; prints one row per\n"
           "                       resolver, fastest first: ADDRESS UPTIME TIME\n"
           "  adapters             prints one row per switchable adapter, busiest first:\n"
           "                       KEY DESCRIPTION DNS_1 DNS_2\n"
           "  switch KEY ADDRESS [--tls]\n"
           "                       make ADDRESS the first DNS server of the adapter KEY;\n"
           "                       with --tls its only one, over DNS over TLS with the\n"
           "                       TLS name the list gives it, offered only where\n"
           "                       NetworkManager hands DNS to systemd-resolved. Vantoro\n"
           "                       checks the server's certificate and name first and\n"
           "                       writes nothing when they fail: systemd-resolved (as in\n"
           "                       Debian 12) does not, so the system encrypts DNS to\n"
           "                       that server but does not authenticate it\n"
           "  restore KEY          give the adapter KEY back the DNS setting it had before\n"
           "                       Vantoro first changed it (its own static servers, or\n"
           "                       automatic ones); an adapter never changed is left alone\n"
           "  --help               show this text\n"
           "\n"
           "options:\n"
           "  --parallel N         measure up to N resolvers at once (1 to 64, default\n"
           "                       1); each keeps its own queries and pauses, so the\n"
           "                       times and the choice are those of one at a time\n"
           "\n"
           "Every change is checked: when the adapter drops or the new first server does\n"
           "not answer for the test domain, NetworkManager puts the previous setting back\n"
           "and the command fails with 7.\n"
           "\n"
           "Progress goes to standard error, rows to standard output (tab-separated).\n"
           "Control characters in list strings and adapter names are shown escaped\n"
           "(\\t, \\n, \\xNN, \\uNNNN, and \\\\ for a backslash), one row per line.\n"
           "The exit status is the result code (0 success, 1-16 a failure whose\n"
           "message ends the log); 64 means the command line or VANTORO_TEST_DOMAIN\n"
           "was not usable; after Ctrl-C or SIGTERM the running probes end and the\n"
           "status is 130 or 143, with no DNS setting changed by the probing step.\n"
           "\n"
           "environment: VANTORO_LIST_URL, VANTORO_LIST_CA, VANTORO_LIST_HOST,\n"
           "             VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS,\n"
           "             VANTORO_TEST_DOMAIN\n";
}
