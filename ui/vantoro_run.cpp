#include "core/settings.h"
#include "core/vantoro.h"
#include "ui/ui.h"

// The window is the selector's progress log from here on: every line of every
// operation goes to its log list. The window's probing settings come from the
// environment; init logs once what is wrong with them.
result_code vantoro::run() {
    ui* window = singleton<ui>::instance();
    attach_log(*window);
    std::string problem;
    const unsigned parallel = settings::probe_parallel(problem);
    if (!problem.empty()) {
        setting_problems.push_back(problem);
    }
    if (problem = settings::test_domain_problem(); !problem.empty()) {
        setting_problems.push_back(problem + "; probing " + settings::built_in_test_domain);
    }
    set_probing(parallel, settings::test_domain());
    window->on_closing([this] { request_stop(); });
    window->set_writing_query([this] { return writing(); });
    return window->run(this);
}
