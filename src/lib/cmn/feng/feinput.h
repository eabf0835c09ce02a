// Controller and pointer state the engine turns into messages.
#pragma once

#include <cstdint>

struct FEPointerSample;

enum FEButton : std::uint32_t {
    FEB_Up = 0,
    FEB_Down = 1,
    FEB_Left = 2,
    FEB_Right = 3,
    FEB_Accept = 4,
    FEB_Last = 18,
    FEB_Count = 19,
};

class FEController {
public:
    void Update(std::uint32_t now, std::int32_t ticks);
    // All mask bits down now and not all before.
    bool Pressed(std::uint32_t mask) const;
    // Not all down now, all before.
    bool Released(std::uint32_t mask) const;
    bool Held(std::uint32_t mask) const;
    bool Down(std::uint32_t mask) const { return (buttons & mask) == mask; }
    // 0xFFFFFFFF when the mask is empty.
    std::uint32_t MinHeldTime(std::uint32_t mask) const;
    // Lowers the held times, not below 0.
    void Subtract(std::uint32_t mask, std::uint32_t amount);
    void Clear();

    std::uint32_t previousButtons = 0;
    std::uint32_t buttons = 0;
    std::uint32_t heldTime[32] = {};
};

class FEPointerState {
public:
    void Update(const FEPointerSample& sample, std::int32_t ticks);
    bool Pressed(std::uint16_t mask) const;
    bool Released(std::uint16_t mask) const;
    bool Held(std::uint16_t mask) const;
    void Clear();

    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t previousButtons = 0;
    std::uint16_t buttons = 0;
    std::uint32_t heldTime[3] = {};
    std::uint8_t moved = 0;
};

// Messages the input sends.
enum : std::uint32_t {
    FEM_AcceptOnObject = 0x0C407210,
    FEM_AcceptOnPackage = 0x406415E3,
    FEM_AcceptReleased = 0x936A6A7F,
    FEM_RightClick = 0x14DD0705,
    FEM_Held7 = 0x447315AF,
    FEM_Held8 = 0x20AD4EB5,
};

// Message of button 5..18 pressed, of 4..18 released, of direction 0..7.
std::uint32_t FEPressedMessage(std::uint32_t button);
std::uint32_t FEReleasedMessage(std::uint32_t button);
std::uint32_t FEDirectionMessage(std::uint32_t direction);
