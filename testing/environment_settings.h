#pragma once

#include "core/settings.h"

#include <cstdlib>

// The settings as a front end's main reads them, from this process's
// environment at the time of the call: a test sets the variables a user
// would and hands the value to the object it builds.
inline settings::values settings_from_environment() {
    return settings::read([](const char* name) { return std::getenv(name); });
}
