#include "core/vantoro.h"
#include "ui/ui.h"

// The window is the selector's progress log from here on: every line of every
// operation goes to its log list.
result_code vantoro::run() {
    ui* window = singleton<ui>::instance();
    attach_log(*window);
    return window->run(this);
}
