#pragma once

#include "cmn/shell/ctrlqueue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

// Applies a packet of the controllers' empty state and one command of side 0
// carrying the payload, as the queue receives it from the network.
inline void ApplySideZeroCommand(std::uint8_t code, const void* payload, std::size_t size) {
    std::uint8_t* packet = CTRL_CurrentPacket();
    std::memset(packet, 0, CTRL_PACKETSIZE);
    packet[0] = CTRL_STATESIZE;
    packet[1] = CTRL_SIDE0 | CTRL_CHAIN;
    packet[2] = 1;
    std::uint8_t* m = packet + CTRL_STATESIZE;
    m[0] = std::uint8_t(4 + size);
    m[1] = CTRL_SIDE0;
    m[2] = code;
    std::memcpy(m + 4, payload, size);
    CTRL_ApplyCommands();
}

} // namespace testsupport
