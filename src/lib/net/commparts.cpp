/*
 * Holds the ring storage, the state mapping and the first resolve checks that the transports'
 * modules share.
 */
#include "lib/net/commparts.h"

#include "lib/net/netlib.h"

#include <cstring>

bool CommRing::allocate(int slotwidth, int count) {
    width = slotwidth;
    slots = count;
    write = read = 0;
    buffer = static_cast<std::uint8_t*>(
        NET_AllocCounted("Larkwire", std::size_t(slotwidth) * std::size_t(count)));
    return buffer != nullptr;
}

void CommRing::release() {
    NET_FreeCounted(buffer);
    buffer = nullptr;
}

// A transport may number its states from any base: with first 1, state 4 gives 3, online. A closed
// link reads as idle again, and a number outside the five as failed.
int COMM_status(int state, int first) {
    switch (state - first) {
    case 0:
    case 4:
        return COMM_IDLE;
    case 1:
    case 2:
        return COMM_PENDING;
    case 3:
        return COMM_ONLINE;
    default:
        return COMM_FAILED;
    }
}

int COMM_resolvebegin(const char* name, char* output, int size) {
    if (!output || size < 3)
        return COMM_ETOOLONG;
    // Written before the name is checked, so a refused name still leaves a terminated answer.
    std::memcpy(output, "*\0", 3);
    if (!name || !*name)
        return COMM_EARG;
    if (size < 64 || size < int(std::strlen(name)) + 2)
        return COMM_ETOOLONG;
    return 0;
}

std::uint32_t CommQueueModule::tick() {
    return NET_tick();
}
