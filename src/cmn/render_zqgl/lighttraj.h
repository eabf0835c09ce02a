// The trajectories that cut-scenes drive beyond a transform: lights, light
// effects and fireworks carry extra animated channels (three keys and three
// tangents each; after an evaluation a channel's value is its key 0), and
// the light mount controller that places the five scene lights from a table.
#pragma once

#include "lib/anim/trajectory.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

struct TrajChannel4 {
    CFVector4 key[3]{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    CFVector4 tangent[3]{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    void Reset();
    void Advance();
    const CFVector4& Value() const { return key[0]; }
};

struct TrajChannel1 {
    float key[3] = {0, 0, 0};
    float tangent[3] = {0, 0, 0};
    void Reset();
    void Advance();
};

class CLightTrajectory : public CTrajectory {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    TrajChannel4 colour; // colour and intensity
};

class CFireworkTrajectory : public CTrajectory {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    TrajChannel4 colour;
    TrajChannel1 scalar[2];
};

class CLightEffectTrajectory : public CTrajectory {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    TrajChannel4 colour;
    TrajChannel1 scalar[3];
};

// One entry of the light mount table: a position in rink units and a colour.
struct LightMountEntry {
    float x, y, z;
    float red, green, blue;
};
constexpr int LIGHT_MOUNT_ROWS = 7;
constexpr int LIGHT_MOUNT_LIGHTS = 5;
const LightMountEntry& LIGHT_MountEntry(int row, int light);

class CLightMountController : public CTrajectoryController {
public:
    explicit CLightMountController(int light) : light(light) {}
    void OnDetach() override {}
    // Places the attached trajectory at table entry [light + 5 x row] (z
    // negated when mirrored), identity rotation, and writes the colour into
    // its channel, dimmed to 70 % during a cut-scene.
    void Evaluate() override;

    std::int32_t light; // 0..4
    std::int32_t row = 0;
    std::uint8_t mirror = 0;
};
