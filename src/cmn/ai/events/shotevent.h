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

// Event 21, a shot on goal, raised by the puck code; handles as bytes (255
// none).
struct ShotOnGoalEvent {
    std::uint8_t shooter; // the attacking team's last toucher
    std::uint8_t goalie;  // the defending team's goalie in net
    std::uint8_t period;
    std::uint8_t shootout;
    std::uint8_t forced; // a goal's credit: the crowd stays quiet, no shot faced
    std::uint8_t extra;
    std::uint8_t shotBy; // the current shot's shooter
    std::uint8_t pad;
};
static_assert(sizeof(ShotOnGoalEvent) == 8);

// Event 88, a save, raised by the puck code.
struct SaveEvent {
    std::int32_t goalie;
    float position[3];    // the puck
    std::uint8_t loose;   // the puck stayed loose
    std::uint8_t shooter; // the current shot's shooter, 255 none
    std::uint8_t style;   // 4, 2, 1 or 8
    std::uint8_t period;
};
static_assert(sizeof(SaveEvent) == 20);

namespace evreact {
constexpr int kSaveShooter = offsetof(ShotOnGoalEvent, shooter);
constexpr int kSaveGoalie = offsetof(ShotOnGoalEvent, goalie);
constexpr int kSaveFlag = offsetof(ShotOnGoalEvent, forced);
static_assert(kSaveShooter == 0 && kSaveGoalie == 1 && kSaveFlag == 4);
} // namespace evreact
