#pragma once

#include <string>

// Moves the calling thread, and the processes it starts from now on, into a
// fresh network namespace of its own with the loopback interface up, so a
// test can use 127.0.0.x:53 without touching this machine's network. Returns
// an empty text on success, or why it cannot (not root, no namespaces) for
// the test to skip with.
std::string enter_private_network_namespace();

// Gives the calling thread a private mount namespace in which /etc/hosts
// holds `content`, so that name resolution in a test finds names of its own
// without asking any DNS server. Returns an empty text or why it cannot.
std::string use_private_hosts_file(const std::string& content);
