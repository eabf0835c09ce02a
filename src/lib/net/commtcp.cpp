#include "lib/net/commmodule.h"

// Not built yet: game-connect sees the transport as unavailable.
CommModule* COMMTCP_create(int, int, int) {
    return nullptr;
}
