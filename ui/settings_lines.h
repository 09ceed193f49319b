#pragma once

#include "core/settings.h"
#include "words/catalogue.h"

#include <string>
#include <vector>

// The window's lines about settings from the environment that cannot be
// used, in the window's language: each names the variable, the value, why it
// was refused and what is used instead. The settings' own problem texts stay
// English for vantoro-cli, which prints them to a terminal.
//
// One line per setting the read refused (VANTORO_PROBE_PARALLEL,
// VANTORO_TEST_DOMAIN and VANTORO_UNCACHED_ZONE, in that order); empty when
// all are unset or usable.
std::vector<std::string>
refused_setting_lines(const settings::values& settings,
                      const words::catalogue& texts = words::catalogue::seed());
