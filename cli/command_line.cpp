#include "cli/command_line.h"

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
    if (name == "auto") {
        command.what = cli_command::kind::auto_optimise;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "dns") {
        command.what = cli_command::kind::list_dns;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "adapters") {
        command.what = cli_command::kind::list_adapters;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "switch") {
        if (!expect_count(3)) {
            return std::nullopt;
        }
        command.what = cli_command::kind::switch_dns;
        if (!parse_key(arguments[1], command.key)) {
            error = "KEY must be an adapter key in decimal, as 'adapters' prints it: '" +
                    arguments[1] + "'";
            return std::nullopt;
        }
        command.address = arguments[2];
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
           "  auto                 download the list, probe it and switch the busiest\n"
           "                       adapter to the fastest pair\n"
           "  dns                  download the list and probe it; prints one row per\n"
           "                       resolver, fastest first: ADDRESS UPTIME TIME\n"
           "  adapters             prints one row per switchable adapter, busiest first:\n"
           "                       KEY DESCRIPTION DNS_1 DNS_2\n"
           "  switch KEY ADDRESS   make ADDRESS the first DNS server of the adapter KEY\n"
           "  restore KEY          give the adapter KEY back the DNS setting it had before\n"
           "                       Vantoro first changed it (its own static servers, or\n"
           "                       automatic ones); an adapter never changed is left alone\n"
           "  --help               show this text\n"
           "\n"
           "Every change is checked: when the adapter drops or the new first server does\n"
           "not answer for the test domain, NetworkManager puts the previous setting back\n"
           "and the command fails with 7.\n"
           "\n"
           "Progress goes to standard error, rows to standard output (tab-separated).\n"
           "The exit status is the result code (0 success, 1-16 a failure whose\n"
           "message ends the log); 64 means the command line was not understood.\n"
           "\n"
           "environment: VANTORO_LIST_HOST, VANTORO_DEFAULT_DNS,\n"
           "             VANTORO_DEFAULT_BACKUP_DNS, VANTORO_TEST_DOMAIN\n";
}
