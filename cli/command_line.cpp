/*
 * Turns the words typed after the program name into one cli_command, or into the reason they make
 * none, and holds the help text. parse_command_line takes out --verbose and passes what is left to
 * parse_command, which picks a branch by the first word. That branch hands options to
 * parse_probing_options, keys to parse_key, or reads its words itself. Every call fills a fresh
 * cli_command and keeps nothing between calls, so a half-filled one is dropped whole when a later
 * word is refused. Only the form of the words is judged here: whether an adapter has that key, or
 * the address is a usable one, is left to whoever runs the command.
 */
#include "cli/command_line.h"

#include "core/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

// The key as `adapters` prints it: plain decimal, 32 bits, nothing else.
bool parse_key(const std::string& text, adapter_key& key) {
    // Ten characters are enough for the largest key, 4294967295. The limit counts characters, not
    // value, so a 1 padded with zeros to eleven characters is refused too.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    // Wider than a key on purpose: a ten-digit text such as 9999999999 still fits, so it is caught
    // by the range test below and cannot wrap round into the key of some other adapter.
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit and still reports success, so '12x'
    // is caught only by `stop != end`. For an unsigned type it accepts no sign and skips no
    // blanks: '-1', '+1' and ' 1' all fail with an error code. `key` is left as it was on each
    // failure.
    if (error != std::errc{} || stop != end || value > 0xFFFFFFFFull) {
        return false;
    }
    key = static_cast<adapter_key>(value);
    return true;
}

// Reads OPTION VALUE or OPTION=VALUE at arguments[i] (moving i past the
// value). False when arguments[i] is not that option; `missing` when the
// value is.
bool option_value(const std::vector<std::string>& arguments, std::size_t& i,
                  const std::string& option, std::string& value, bool& missing) {
    // Stays bound to the option itself: moving `i` further down does not change what this refers
    // to.
    const std::string& argument = arguments[i];
    if (argument == option) {
        // An option at the end of the line is still recognised, so the caller must look at
        // `missing` before it trusts `value`. The next word is taken whatever it is: in '--format
        // --parallel 4' the value of --format is '--parallel', which the caller then refuses.
        missing = i + 1 == arguments.size();
        if (!missing) {
            value = arguments[++i];
        }
        return true;
    }
    // The '=' is part of the prefix, so a longer word such as '--formats=csv' does not match.
    // '--format=' does match, with an empty value and `missing` still false.
    if (argument.starts_with(option + "=")) {
        value = argument.substr(option.size() + 1);
        return true;
    }
    return false;
}

// The options of a probing command: --parallel N and --format json|csv
// (either also as --option=VALUE).
bool parse_probing_options(const std::vector<std::string>& arguments, cli_command& command,
                           std::string& error) {
    // Needs at least the command name in `arguments`; parse_command has already turned an empty
    // list away.
    const std::string& name = arguments.front();
    // A value in a word of its own is skipped by option_value, not here: for 'dns --parallel 8
    // --format csv' `i` goes 1, 2 (the value), then 3. A repeated option is allowed and the last
    // one counts, so '--format json --format csv' prints CSV.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Fresh for each word, so neither a value nor a `missing` from an earlier option can leak
        // into this one.
        std::string value;
        bool missing = false;
        if (option_value(arguments, i, "--parallel", value, missing)) {
            if (missing) {
                error = "--parallel needs a count from 1 to 64";
                return false;
            }
            if (!settings::parse_probe_parallel(value, command.parallel)) {
                error = "--parallel must be a whole number from 1 to 64: '" + value + "'";
                return false;
            }
        } else if (option_value(arguments, i, "--format", value, missing)) {
            // A missing value needs no branch of its own: `value` is then still empty, matches
            // neither name and ends in the error below, which leaves out the quoted part.
            if (value == "json") {
                command.output = cli_command::format::json;
            } else if (value == "csv") {
                command.output = cli_command::format::csv;
            } else {
                error = "--format must be json or csv" +
                        (missing ? std::string() : ": '" + value + "'");
                return false;
            }
        } else {
            // Both option_value calls returned false and so did not move `i`; the message names
            // the very word that was not understood.
            error = "'" + name + "' takes no argument '" + arguments[i] +
                    "' (only --parallel N and --format json|csv)";
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

std::optional<cli_command> parse_command(const std::vector<std::string>& arguments,
                                         std::string& error) {
    // Must come before front(), which is undefined on an empty vector. A line holding nothing but
    // --verbose ends here as well, since that word is already gone.
    if (arguments.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    const auto& name = arguments.front();
    // `count` includes the command's own name: 1 means the command stands alone, 2 that one word
    // follows it. On a mismatch the lambda sets `error` itself, so callers only have to return
    // nothing.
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
        // The condition runs before `command` is copied into the optional, so the copy already
        // carries the options it has read.
        return parse_probing_options(arguments, command, error) ? std::optional(command)
                                                                : std::nullopt;
    }
    if (name == "adapters") {
        command.what = cli_command::kind::list_adapters;
        return expect_count(1) ? std::optional(command) : std::nullopt;
    }
    if (name == "switch") {
        // --tls and --force may stand anywhere after the command, once each.
        std::vector<std::string> rest;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const bool tls = arguments[i] == "--tls";
            // Tested before the flags are set below, so only a second occurrence is refused. The
            // two are counted apart: --tls together with --force is fine.
            if ((tls && command.tls) || (arguments[i] == "--force" && command.force)) {
                error = "'switch' takes " + arguments[i] + " once";
                return std::nullopt;
            }
            if (tls) {
                command.tls = true;
            } else if (arguments[i] == "--force") {
                // Stops a mistyped option from being taken for KEY or ADDRESS. '--tls=yes' ends
                // here too, as the flags take no value. A word with a single dash goes on to
                // `rest`, where '-1' as KEY is refused by parse_key.
                command.force = true;
            } else if (arguments[i].starts_with("--")) {
                error = "'switch' takes no option '" + arguments[i] + "' (only --tls and --force)";
                return std::nullopt;
            } else {
                rest.push_back(arguments[i]);
            }
        }
        // Guards the two index accesses below.
        if (rest.size() != 2) {
            error = "'switch' takes KEY and ADDRESS (and --tls, --force)";
            return std::nullopt;
        }
        command.what = cli_command::kind::switch_dns;
        if (!parse_key(rest[0], command.key)) {
            error =
                "KEY must be an adapter key in decimal, as 'adapters' prints it: '" + rest[0] + "'";
            return std::nullopt;
        }
        command.address = rest[1];
        // An empty word, as in switch 3 "", counts towards the two and gets this far. Nothing else
        // about the address is checked here; it is passed on as typed.
        if (command.address.empty()) {
            error = "ADDRESS is empty";
            return std::nullopt;
        }
        return command;
    }
    if (name == "restore") {
        // Makes arguments[1] exist. Options count as words as well: 'restore 3 --force' is refused
        // for its number of words, 'restore --force' because that is no key.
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

} // namespace

std::optional<cli_command> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
    // --verbose is taken out before anything else is read, so it may stand between an option and
    // its value: 'dns --format --verbose csv' reads as 'dns --format csv'. Repeating it does no
    // harm, and it can never serve as a value itself.
    std::vector<std::string> rest;
    const bool verbose = std::count(arguments.begin(), arguments.end(), "--verbose") > 0;
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(rest),
                 [](const std::string& argument) { return argument != "--verbose"; });
    auto command = parse_command(rest, error);
    if (command) {
        // Set last because parse_command builds its own cli_command and never sees the word.
        command->verbose = verbose;
    }
    return command;
}

// One literal with static lifetime, so the caller frees nothing. It holds bare percent signs
// ('within 10%') and must be printed through "%s", never as a format string. Its figures are typed
// in by hand: a change to settings::default_probe_parallel, usage_exit_status, output_exit_status
// or the options parsed above has to be repeated here.
const char* usage_text() {
    return "usage: vantoro-cli [--verbose] COMMAND\n"
           "\n"
           "Finds the fastest DNS resolver and writes it into the busiest adapter.\n"
           "\n"
           "commands:\n"
           "  auto [--parallel N] [--format json|csv]\n"
           "                       download the list, probe it and switch the busiest\n"
           "                       adapter to the best ranked pair\n"
           "  dns [--parallel N] [--format json|csv]\n"
           "                       download the list and probe it, with the busiest\n"
           "                       adapter's servers in use; prints one row per\n"
           "                       resolver, best ranked first:\n"
           "                       ADDRESS UPTIME CACHED UNCACHED RANKING MARKS DOT\n"
           "  adapters             prints one row per switchable adapter, busiest first:\n"
           "                       KEY DESCRIPTION DNS_1 DNS_2\n"
           "  switch KEY ADDRESS [--tls] [--force]\n"
           "                       make ADDRESS the first DNS server of the adapter KEY;\n"
           "                       a resolver that answers names that do not exist\n"
           "                       with an address is refused (21) unless --force.\n"
           "                       With --tls ADDRESS is its only server, over DNS over\n"
           "                       TLS with the TLS name the list gives it, offered only\n"
           "                       where NetworkManager hands DNS to systemd-resolved.\n"
           "                       Vantoro checks the server's certificate and name\n"
           "                       first and writes nothing when they fail:\n"
           "                       systemd-resolved (as in Debian 12) does not, so the\n"
           "                       system encrypts DNS to that server but does not\n"
           "                       authenticate it\n"
           "  restore KEY          give the adapter KEY back the DNS setting it had before\n"
           "                       Vantoro first changed it (its own static servers, or\n"
           "                       automatic ones); an adapter never changed is left alone\n"
           "  --help               show this text\n"
           "\n"
           "options:\n"
           "  --verbose            below a failure's line, the raw detail that D-Bus,\n"
           "                       libcurl or the C library gave (kept out of the\n"
           "                       sentence, which is in the user's language)\n"
           "  --format json|csv    print one record per resolver with every figure\n"
           "                       (address, family, view, uptime, cached_ms,\n"
           "                       uncached_ms, ranking_ms, uncached_lost, answered,\n"
           "                       redirects, current, chosen, tls_name,\n"
           "                       dot_handshake_ms, dot_first_query_ms,\n"
           "                       dot_later_queries_ms) instead of the table; the JSON\n"
           "                       also carries the time, the list source and the\n"
           "                       adapter. A CSV field that starts with =, +, -, @,\n"
           "                       a tab or a carriage return gets a leading ' (a\n"
           "                       spreadsheet shows it as text); on a terminal the\n"
           "                       list's strings are shown escaped as in the table\n"
           "  --parallel N         measure up to N resolvers at once (1 to 64, default\n"
           "                       48, so that the shipped list and the servers in use\n"
           "                       take one round on a dual-stack machine too); each\n"
           "                       keeps its own queries and pauses, so the\n"
           "                       times and the choice are those of one at a time:\n"
           "                       in the lab, 16 to 64 at once moved a resolver's\n"
           "                       cached figures by at most 0.7 ms (two passes one at\n"
           "                       a time: 0.4 ms), with the same best pairs.\n"
           "                       --parallel 1 keeps the one-at-a-time pacing exactly\n"
           "\n"
           "Every change is checked: when the adapter drops or the new first server does\n"
           "not answer for the test domain, NetworkManager puts the previous setting back\n"
           "and the command fails with 7.\n"
           "\n"
           "Progress goes to standard error, rows to standard output (tab-separated).\n"
           "Control characters in list strings and adapter names are shown escaped\n"
           "(\\t, \\n, \\xNN, \\uNNNN, and \\\\ for a backslash), one row per line.\n"
           "CACHED is the mean of three queries for the test domain, UNCACHED of three\n"
           "lookups of fresh random names under VANTORO_UNCACHED_ZONE (a lost one\n"
           "counts as 1000 ms). SAMPLES (answered/sent), MEDIAN and P90 are the short-\n"
           "spaced samples taken in the pauses between the three queries; LOOKUPS the\n"
           "uncached lookups (answered/sent, median/longest). RANKING is the expected\n"
           "lookup time through this machine's stub resolver (glibc with resolv.conf's\n"
           "timeout and attempts, or systemd-resolved): 0.8 x the cached case + 0.2 x\n"
           "the uncached one, each lost query priced at the stub's time-out and then\n"
           "the next server. MARKS: current\n"
           "(a server the busiest adapter uses now), redirects (answers names that do\n"
           "not exist: never chosen), lost=N (uncached lookups without an honest\n"
           "reply), primary and backup (the pair `auto` chose). DOT: a resolver with a\n"
           "TLS name, where NetworkManager hands DNS to systemd-resolved, is also\n"
           "measured over DNS over TLS with its certificate and name checked by\n"
           "vantoro: HANDSHAKE/FIRST/LATER query ms, or why it is refused. `auto` keeps the\n"
           "servers in use, writing nothing, when the first of each family answers\n"
           "honestly and the pair ranks within 10% (at least 3 ms) of the best pair.\n"
           "\n"
           "The exit status is the result code (0 success, 1-21 a failure whose\n"
           "message ends the log); 64 means the command line or VANTORO_TEST_DOMAIN\n"
           "was not usable; 74 that the job ended well but its rows could not be\n"
           "written to standard output (a full disk); after Ctrl-C or SIGTERM the\n"
           "running probes end and the status is 130 or 143, with no DNS setting\n"
           "changed by the probing step.\n"
           "\n"
           "VANTORO_DOT_CA names a PEM file of the only authorities trusted for\n"
           "resolvers' DNS-over-TLS certificates (default: the system's store); one\n"
           "that holds no certificate ends `auto`, `dns` and `switch --tls` with 17\n"
           "before anything is sent.\n"
           "\n"
           "environment: VANTORO_LIST_URL, VANTORO_LIST_CA, VANTORO_LIST_HOST,\n"
           "             VANTORO_DOT_CA, VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS,\n"
           "             VANTORO_TEST_DOMAIN, VANTORO_UNCACHED_ZONE, VANTORO_NOWHERE_TLDS,\n"
           "             VANTORO_DNSSEC_SIGNED, VANTORO_DNSSEC_BROKEN, VANTORO_RESOLV_CONF\n";
}
