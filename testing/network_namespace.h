#pragma once

#include <cstddef>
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

// Gives the calling thread a private mount namespace with a fresh sysfs on
// /sys, so that /sys/class/net shows the interfaces of the network namespace
// the thread is in now (a sysfs keeps showing the namespace that mounted
// it), and an empty /run/udev, so that the machine's device database, whose
// entries go by interface index, says nothing about them. Returns an empty
// text or why it cannot.
std::string use_private_sysfs();

// Sends `count` raw Ethernet frames of `frame_size` bytes (broadcast, a local
// experimental ethertype) out of the interface `from`, so that its veth peer
// counts them as received. Returns an empty text, or what failed.
std::string send_frames(const char* from, int count, std::size_t frame_size);
