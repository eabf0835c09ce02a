// The record of the shot events 57 (on net), 42 (dump) and 41 (clear): one
// layout shared by the shot code that raises them and the reactions that
// read them. The broadcaster caches the 52 bytes of the latest event 57.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ShotEventRecord {
    std::uint8_t one = 1;
    std::uint8_t zero = 0;
    std::uint8_t goalieShooter = 0;
    std::uint8_t marked = 0;     // the current shot's mark byte was set
    std::uint8_t zoneLatch = 0;  // the puck's zone-entry latch
    std::uint8_t powerClass = 0; // 1..3
    std::int16_t speed = 0;      // quarter inches per tick
    std::int16_t shooter = -1;   // handle
    std::uint8_t pad[2] = {0, 0};
    std::int32_t zero2 = 0;
    std::int32_t powerClass32 = 0;
    std::int32_t time = 0; // the game timer's simulation time
    float aimX = 0;
    float shooterPosition[3] = {0, 0, 0};
    float puckPosition[3] = {0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(ShotEventRecord) == 52);
static_assert(offsetof(ShotEventRecord, goalieShooter) == 2);
static_assert(offsetof(ShotEventRecord, powerClass) == 5);
static_assert(offsetof(ShotEventRecord, shooter) == 8);
static_assert(offsetof(ShotEventRecord, pad) == 10);
static_assert(offsetof(ShotEventRecord, aimX) == 24);
static_assert(offsetof(ShotEventRecord, shooterPosition) == 28);
static_assert(offsetof(ShotEventRecord, puckPosition) == 40);
