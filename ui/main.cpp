// The process entry of the window program. It takes no arguments and always
// ends with status 0; only a skin that cannot be loaded or no display ends it
// earlier, with status 1 (see ui::run).
#include "app/vantoro.h"
#include "core/settings.h"
#include "ui/export_file.h"
#include "ui/settings_lines.h"
#include "ui/toolkit/message_box.h"
#include "ui/ui.h"
#include "words/startup.h"

#include <cstdlib>

namespace {

// The window is the selector's progress log from here on: every line of every
// operation goes to its log list. The settings come from the environment,
// read once; init logs what is wrong with them, when the log can show it.
result_code run_window(ui& window, vantoro& selector, const settings::values& settings,
                       const words::chosen_words& spoken) {
    window.speak(spoken.texts);
    if (!spoken.problem.empty()) {
        selector.warn_at_init(spoken.problem);
    }
    selector.attach_log(window);
    selector.attach_progress(window);
    for (std::string& line : refused_setting_lines(settings, spoken.texts)) {
        selector.warn_at_init(std::move(line));
    }
    std::optional<job_event> note;
    selector.set_parallel(settings.probe_parallel, note);
    if (note) {
        selector.warn_at_init(*note);
    }
    window.export_into(documents_folder(settings));
    window.on_closing([&selector] { selector.request_stop(); });
    window.set_writing_query([&selector] { return selector.writing(); });
    // The desktop's scale for windows, as GTK programs take it.
    if (const char* gdk_scale = std::getenv("GDK_SCALE")) {
        window.set_scale_hints({gdk_scale});
    }
    return window.run(&selector);
}

} // namespace

int main() {
    // Once, before any other thread. Never destroyed, like the window below:
    // a task thread still running as the process ends may render a result
    // with it.
    static const words::chosen_words* const spoken = new words::chosen_words(words::start_words());
    static const auto settings = settings::read([](const char* name) { return std::getenv(name); });
    // Neither is ever destroyed, as the process ends under task threads that
    // may still use both (see ui::run); held from static storage so that
    // nothing counts them as lost.
    static vantoro* const selector = new vantoro(settings);
    static ui* const window = new ui();
    if (run_window(*window, *selector, settings, *spoken) != result_code::success) {
        toolkit::message_box(nullptr, spoken->texts.tr("Vantoro启动失败..."),
                             spoken->texts.tr("错误"), toolkit::message_icon::error,
                             toolkit::message_buttons::ok,
                             {spoken->texts.tr("确定"), spoken->texts.tr("取消")});
    }
    return 0;
}
