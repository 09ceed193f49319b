#include "probe/probe_run.h"

#include <string>
#include <vector>

// The console DNS ping: the engine's argument vector is the command line,
// with the domain second to last and the target last.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return probe_main(arguments);
}
