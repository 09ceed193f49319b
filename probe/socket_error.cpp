#include "probe/socket_error.h"

#include <cerrno>

bool is_local_shortage(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}
