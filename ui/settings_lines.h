#pragma once

#include "core/settings.h"

#include <string>
#include <vector>

// The window's lines about settings from the environment that cannot be
// used, in the Chinese of the rest of its log: each names the variable, the
// value, why it was refused and what is used instead. The settings' own
// problem texts stay English for vantoro-cli, which prints them to a terminal.
//
// One line per setting the read refused (VANTORO_PROBE_PARALLEL,
// VANTORO_TEST_DOMAIN and VANTORO_UNCACHED_ZONE, in that order); empty when
// all are unset or usable.
std::vector<std::string> refused_setting_lines(const settings::values& settings);

// Why a name cannot be asked for, as settings::domain_name_problem says it,
// in Chinese; a reason this window does not know is passed on as it is.
std::string name_problem_in_chinese(const std::string& reason);
