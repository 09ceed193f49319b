// The process entry of the window program. It takes no arguments and always
// ends with status 0; only a skin that cannot be loaded ends it earlier, with
// status 1 (see ui::run).
#include "core/vantoro.h"
#include "ui/toolkit/message_box.h"

int main() {
    if (singleton<vantoro>::instance()->run() != result_code::success) {
        toolkit::message_box(nullptr, "Vantoro启动失败...", "错误", toolkit::message_icon::error);
    }
    return 0;
}
