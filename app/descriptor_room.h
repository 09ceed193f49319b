#pragma once

// How many probes can run at once before this process runs out of file
// descriptors: its soft limit, less those already open, less a reserve for
// what runs beside the probes (the list download, D-Bus, the window's fonts
// and display). At least 1: a limit that leaves no room at all shows up as a
// local fault of the first probe, with its own line, not as a silent
// resolver.
unsigned probes_within_descriptor_limit();
