// The trajectories that cut-scenes drive beyond a transform: lights, light
// effects and fireworks carry extra animated channels (three keys and three
// tangents each; after an evaluation a channel's value is its key 0) and the
// colour a script writes, and the light mount controller that places the
// five scene lights from a table.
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

// A record that a script's colour segment writes (a light's, a light
// effect's or a firework's trajectory): the colour (red, green, blue, alpha
// in 0..1; alpha 1) and up to three scalars with their rates. Lights use no
// scalar, fireworks two, light effects three. The display-time update of
// the scene's controller copies what was written into the channels the
// scene draws with; Reset (a script letting go) drops the scripted byte.
class CSceneColourRecord : public CTrajectory {
public:
    void Reset() override;
    // The written colour and scalars into the drawn channels.
    virtual void TakeWritten() = 0;

    CFVector4 baseColour{0, 0, 0, 1}; // added to the script's colour while it runs
    CFVector4 colour{0, 0, 0, 1};     // written by the script
    CFVector4 rateColour{0, 0, 0, 1}; // per frame; alpha 1
    float values[3] = {};             // written scalars
    float rates[3] = {};
    std::uint8_t scripted = 0; // lights: a script holds the record
    std::uint8_t mode = 0;     // light effects: 1 for a script entity of subtype 1
};

// The scene's controller of a colour record: the display-time Update, then
// the record takes what the script wrote.
class CSceneColourController : public virtual CTrajectoryController {
public:
    void Update() override;
};

class CLightTrajectory : public CSceneColourRecord {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    void TakeWritten() override;
    TrajChannel4 channel; // colour and intensity
};

class CFireworkTrajectory : public CSceneColourRecord {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    void TakeWritten() override;
    TrajChannel4 channel;
    TrajChannel1 scalar[2];
};

// Scalars: 0 the range of the scriptable light it moves, 1 unused by the
// scene, 2 its angle (radians).
class CLightEffectTrajectory : public CSceneColourRecord {
public:
    void Copy(const CTrajectory& other) override;
    void Reset() override;
    void Commit() override;
    void TakeWritten() override;
    TrajChannel4 channel;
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
    // A script lets go of the light: the mount takes it now when it is free,
    // else once the script's segment has released it (its last colour
    // written without the base), at the end of that trajectory pass.
    void HandBack(CTrajectory* light);
    // The end of a step pass: a light handed back and since released.
    void TakeBackReleased(CTrajectory* light);

    std::int32_t light; // 0..4
    std::int32_t row = 0;
    std::uint8_t mirror = 0;
    std::uint8_t takeBack = 0; // handed back while a segment still held it
};
