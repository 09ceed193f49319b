// The process entry of the window program. It takes no arguments and always
// ends with status 0; only a skin that cannot be loaded ends it earlier, with
// status 1 (see ui::run).
#include "app/vantoro.h"
#include "core/settings.h"
#include "ui/settings_lines.h"
#include "ui/toolkit/message_box.h"
#include "ui/ui.h"

namespace {

// The window is the selector's progress log from here on: every line of every
// operation goes to its log list. The probing settings come from the
// environment; init logs once what is wrong with them, when the log can show
// it.
result_code run_window(vantoro& selector) {
    ui* window = singleton<ui>::instance();
    selector.attach_log(*window);
    selector.attach_progress(*window);
    // Its problem, in the window's words, is one of the refused settings' lines.
    std::string said_below;
    const unsigned parallel = settings::probe_parallel(said_below);
    for (std::string& line : refused_setting_lines()) {
        selector.warn_at_init(std::move(line));
    }
    std::string note;
    selector.set_probing(parallel, settings::test_domain(), note);
    if (!note.empty()) {
        selector.warn_at_init(note);
    }
    window->on_closing([&selector] { selector.request_stop(); });
    window->set_writing_query([&selector] { return selector.writing(); });
    return window->run(&selector);
}

} // namespace

int main() {
    if (run_window(*singleton<vantoro>::instance()) != result_code::success) {
        toolkit::message_box(nullptr, "Vantoro启动失败...", "错误", toolkit::message_icon::error);
    }
    return 0;
}
