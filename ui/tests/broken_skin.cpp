// A skin archive that is no zip at all, for the start-up check of a program
// whose resources cannot be loaded.
#include "ui/skin/skin_zip.h"

std::span<const unsigned char> skin_zip() {
    static const unsigned char not_a_zip[] = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    return not_a_zip;
}
