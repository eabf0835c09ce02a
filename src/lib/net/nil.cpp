#include "lib/net/nil.h"

namespace {
bool gStarted = false;
}

void NIL_Startup() {
    gStarted = true;
}

void NIL_Shutdown() {
    gStarted = false;
}

bool NIL_IsStarted() {
    return gStarted;
}

void NIL_ServiceOnce() {
    // No transport exists yet, so there is nothing to service.
}
