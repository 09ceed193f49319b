// A developer's look at the adapter layer: lists the adapters the workflows
// may switch, busiest first, exactly as the selector would see them. Log
// lines go to standard error; the table to standard output. Exits with the
// result code.
#include "workflows/adapter_table.h"
#include "workflows/switchable_adapter.h"

#include <cstdio>
#include <vector>

namespace {

class stderr_log final : public progress_log {
protected:
    void write_line(std::string text, std::uint32_t) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n  Lists the switchable adapters, busiest first.\n",
                     argv[0]);
        return 2;
    }
    stderr_log log;
    std::vector<switchable_adapter> adapters;
    const result_code result = list_switchable_adapters(adapters, log);
    if (result != result_code::success) {
        std::fprintf(stderr, "%s\n", result_message(result));
        return to_int(result);
    }
    print_adapter_table(stdout, adapters);
    return 0;
}
