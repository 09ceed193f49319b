#include "tessaro/probe_run.h"
#include "tessaro/probe_signals.h"

#include <string>
#include <vector>

// The console DNS ping: the engine's argument vector is the command line,
// with the domain second to last and the target last.
int main(int argc, char** argv) {
    set_console_program(true);
    const std::vector<std::string> arguments(argv, argv + argc);
    const int result = probe_main(arguments);
    // A stop key ends the run first (statistics, result file closed), then
    // the process, by the signal as before.
    end_console_program();
    return result;
}
