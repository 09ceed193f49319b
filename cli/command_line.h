#pragma once

#include "adapters/adapter_info.h"
#include "core/settings.h"

#include <optional>
#include <string>
#include <vector>

// What vantoro-cli was asked to do.
struct cli_command {
    enum class kind { help, auto_optimise, list_dns, list_adapters, switch_dns, restore_dns };
    kind what = kind::help;
    adapter_key key = 0;
    std::string address;
    // switch --tls: the address over DNS over TLS, with its name from the list.
    bool tls = false;
    // Resolvers measured at once by `auto` and `dns` (--parallel N).
    unsigned parallel = settings::default_probe_parallel;
    // `switch ... --force`: write a resolver even though it redirects.
    bool force = false;
    // How `auto` and `dns` print the measured resolvers (--format): `dns`
    // prints a table by default, `auto` nothing.
    enum class format { table, json, csv };
    format output = format::table;
    // --verbose (anywhere on the line): the raw detail of a failure from
    // D-Bus, libcurl or the C library on a line of its own below its sentence.
    bool verbose = false;
};

// The exit status of a command line that could not be understood. The
// selector's result codes use 0 to 21, so this one (EX_USAGE) never reads as
// one of them.
inline constexpr int usage_exit_status = 64;

// The exit status of a job that ended well but whose rows could not be
// written to standard output (EX_IOERR).
inline constexpr int output_exit_status = 74;

// Reads the arguments after the program name. On failure returns nothing and
// sets `error` to a one-line reason.
std::optional<cli_command> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error);

// The text `--help` prints.
const char* usage_text();
