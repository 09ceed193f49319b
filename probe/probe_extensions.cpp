/*
 * Holds one lazily built table whose slots all start null.
 */
#include "probe/probe_extensions.h"

probe_extensions& current_probe_extensions() {
    static probe_extensions extensions;
    return extensions;
}
