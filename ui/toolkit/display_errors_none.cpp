// Without X11 there is no X error handler to install.
#include "ui/toolkit/display_errors.h"

namespace toolkit {

void tolerate_events_to_closed_windows() {}

} // namespace toolkit
