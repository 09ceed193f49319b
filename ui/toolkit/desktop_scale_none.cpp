// Display servers without an X resource database: no Xft.dpi to read.
#include "ui/toolkit/desktop_scale.h"

namespace toolkit {

std::string x_resources() {
    return {};
}

} // namespace toolkit
