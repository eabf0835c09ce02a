// Controller packets as the queue's producer writes them: the controllers'
// state message opens every packet, command messages may follow it.
#pragma once

#include "cmn/shell/ctrlqueue.h"
#include "lib/platform/core/lebytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace testsupport {

// Clears the packet and writes the state message of side 0: the controllers
// whose bits `connected` sets are connected, every pad word is 0; `chained`
// when a command message follows it.
inline void WriteStateMessage(std::uint8_t* packet, std::uint16_t connected = 0,
                              bool chained = false) {
    std::memset(packet, 0, CTRL_PACKETSIZE);
    packet[0] = CTRL_STATESIZE;
    packet[1] = CTRL_SIDE0 | (chained ? CTRL_CHAIN : 0);
    LE_store16(packet + 4, connected);
}

// Controller c's first pad word in the state message: the direction (bits
// 0-7 and 8-15), the level (16-17) and the buttons (from bit 18).
inline void SetPadWord(std::uint8_t* packet, int controller, std::uint32_t word) {
    LE_store32(packet + 8 + 8 * controller, word);
}

// Applies a packet of the controllers' empty state and one command of `side`
// carrying the payload, as the queue receives it from the network.
inline void ApplyCommand(std::uint8_t code, const void* payload, std::size_t size,
                         std::uint8_t side = CTRL_SIDE0) {
    constexpr std::size_t kRoom = CTRL_PACKETSIZE - CTRL_STATESIZE - 4;
    if (size > kRoom) {
        ADD_FAILURE() << "ApplyCommand - a payload of " << size << " bytes does not fit";
        return;
    }
    std::uint8_t* packet = CTRL_CurrentPacket();
    WriteStateMessage(packet, 0, true);
    std::uint8_t* m = packet + CTRL_STATESIZE;
    m[0] = std::uint8_t(4 + size);
    m[1] = side;
    m[2] = code;
    if (size)
        std::memcpy(m + 4, payload, size);
    CTRL_ApplyCommands();
}
inline void ApplyCommand(std::uint8_t code, const std::vector<std::uint8_t>& payload,
                         std::uint8_t side = CTRL_SIDE0) {
    ApplyCommand(code, payload.data(), payload.size(), side);
}

// A payload of 32-bit words, little-endian as the packet carries them.
inline std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out(words.size() * 4);
    std::size_t at = 0;
    for (std::uint32_t w : words) {
        LE_store32(out.data() + at, w);
        at += 4;
    }
    return out;
}

} // namespace testsupport
