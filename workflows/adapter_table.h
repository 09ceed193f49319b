#pragma once

#include "workflows/switchable_adapter.h"

#include <cstdio>
#include <vector>

// Prints the adapters as a plain table, one row each, starting with the
// adapter_key in decimal (the form a manual switch takes). An empty DNS field
// shows as "-". The description comes last because it has no fixed width.
void print_adapter_table(std::FILE* out, const std::vector<switchable_adapter>& adapters);
