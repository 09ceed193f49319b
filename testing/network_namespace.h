#pragma once

#include <string>

// Moves the calling thread, and the processes it starts from now on, into a
// fresh network namespace of its own with the loopback interface up, so a
// test can use 127.0.0.x:53 without touching this machine's network. Returns
// an empty text on success, or why it cannot (not root, no namespaces) for
// the test to skip with.
std::string enter_private_network_namespace();
