/*
 * Maintains the colour and scalar channels that lights, fireworks and light effects carry beside
 * their transform, and places the scene lights from a fixed table. A script writes into a record's
 * colour and values; the scene controller's Update then has TakeWritten copy them into key 0, the
 * key that is drawn. Commit moves the keys back one place, so the next write to key 0 does not
 * lose the previous value. The mount controller skips the scripted fields and writes the transform
 * and key 0 directly.
 */
#include "cmn/render_zqgl/lighttraj.h"

#include "cmn/render_zqgl/rensys.h"

namespace {

constexpr CFVector4 kRest{0, 0, 0, 1};

// Rows by camera position; lights 3 are off everywhere.
constexpr LightMountEntry kMounts[LIGHT_MOUNT_ROWS][LIGHT_MOUNT_LIGHTS] = {
    {{0, 0, 0, 0.65f, 0.65f, 0.65f},
     {-21750, 17750, 0, 0.57f, 0.57f, 0.6f},
     {19750, 0, -20500, 0.41f, 0.41f, 0.41f},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0.7f, 0.7f, 0.7f},
     {-2675, 2125, 1525, 0.8f, 0.8f, 1},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0.65f, 0.65f, 0.65f},
     {2090, 800, -258, 0.28f, 0.28f, 0.63f},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0.9f, 0.9f, 0.9f}},
    {{0, 0, 0, 0.75f, 0.75f, 0.75f},
     {-800, 1150, -2990, 0.6f, 0.6f, 1},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0.6f, 0.6f, 0.6f},
     {13000, 1000, 13000, 0.8f, 0.8f, 1},
     {6500, 2300, -7500, 0.4f, 0.4f, 0.4f},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0.3f, 0.3f, 0.5f},
     {13000, 1000, 3000, 0.8f, 0.8f, 1},
     {6500, 2300, -7500, 0.4f, 0.4f, 0.4f},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0.8f, 0.8f, 0.8f}},
    {{0, 0, 0, 0.4f, 0.4f, 0.5f},
     {13000, 1000, 3000, 0.8f, 0.8f, 1},
     {6500, 2300, -7500, 0.4f, 0.4f, 0.4f},
     {0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0.9f, 0.9f, 0.9f}}};

// Moves the oldest first so nothing is overwritten too early: keys a, b, c become a, a, b. Key 0
// keeps its value until the next write.
template <typename T> void shift(T (&k)[3]) {
    k[2] = k[1];
    k[1] = k[0];
}

} // namespace

void TrajChannel4::Reset() {
    for (int i = 0; i < 3; ++i)
        key[i] = tangent[i] = kRest;
}

void TrajChannel4::Advance() {
    shift(key);
    shift(tangent);
}

void TrajChannel1::Reset() {
    for (int i = 0; i < 3; ++i)
        key[i] = tangent[i] = 0;
}

void TrajChannel1::Advance() {
    shift(key);
    shift(tangent);
}

// Drops only the script's hold; the written colour, scalars and rates keep their last contents.
void CSceneColourRecord::Reset() {
    CTrajectory::Reset();
    scripted = 0;
}

void CSceneColourController::Update() {
    CTrajectoryController::Update();
    // The cast yields null for a trajectory that is not a colour record, or when none is attached,
    // and then nothing is taken.
    if (auto* record = dynamic_cast<CSceneColourRecord*>(trajectory))
        record->TakeWritten();
}

// A source of another kind passes on only the base trajectory's state, and this channel stays as
// it was. The script-written fields are not copied here either way.
void CLightTrajectory::Copy(const CTrajectory& other) {
    CTrajectory::Copy(other);
    if (auto* o = dynamic_cast<const CLightTrajectory*>(&other))
        channel = o->channel;
}
void CLightTrajectory::Reset() {
    channel.Reset();
    CSceneColourRecord::Reset();
}
void CLightTrajectory::Commit() {
    channel.Advance();
    CTrajectory::Commit();
}
void CLightTrajectory::TakeWritten() {
    channel.key[0] = colour;
}

void CFireworkTrajectory::Copy(const CTrajectory& other) {
    CTrajectory::Copy(other);
    if (auto* o = dynamic_cast<const CFireworkTrajectory*>(&other)) {
        channel = o->channel;
        scalar[0] = o->scalar[0];
        scalar[1] = o->scalar[1];
    }
}
void CFireworkTrajectory::Reset() {
    channel.Reset();
    for (TrajChannel1& c : scalar)
        c.Reset();
    CSceneColourRecord::Reset();
}
void CFireworkTrajectory::Commit() {
    channel.Advance();
    for (TrajChannel1& c : scalar)
        c.Advance();
    CTrajectory::Commit();
}
void CFireworkTrajectory::TakeWritten() {
    channel.key[0] = colour;
    // Fireworks have two scalars, so the third written value is not read.
    for (int i = 0; i < 2; ++i)
        scalar[i].key[0] = values[i];
}

void CLightEffectTrajectory::Copy(const CTrajectory& other) {
    CTrajectory::Copy(other);
    if (auto* o = dynamic_cast<const CLightEffectTrajectory*>(&other)) {
        channel = o->channel;
        for (int i = 0; i < 3; ++i)
            scalar[i] = o->scalar[i];
    }
}
void CLightEffectTrajectory::Reset() {
    channel.Reset();
    for (TrajChannel1& c : scalar)
        c.Reset();
    CSceneColourRecord::Reset();
}
void CLightEffectTrajectory::Commit() {
    channel.Advance();
    for (TrajChannel1& c : scalar)
        c.Advance();
    CTrajectory::Commit();
}
void CLightEffectTrajectory::TakeWritten() {
    channel.key[0] = colour;
    for (int i = 0; i < 3; ++i)
        scalar[i].key[0] = values[i];
}

const LightMountEntry& LIGHT_MountEntry(int row, int light) {
    // Static, so the reference returned for an out-of-range row or light stays valid after the
    // call; it is a black light at the origin.
    static constexpr LightMountEntry kOff{0, 0, 0, 0, 0, 0};
    if (row < 0 || row >= LIGHT_MOUNT_ROWS || light < 0 || light >= LIGHT_MOUNT_LIGHTS)
        return kOff;
    return kMounts[row][light];
}

void CLightMountController::Evaluate() {
    // Unchecked cast: attach this controller only to a CLightTrajectory.
    auto* t = static_cast<CLightTrajectory*>(trajectory);
    if (!t)
        return;
    const LightMountEntry& e = LIGHT_MountEntry(row, light);
    // Mirroring flips z alone: row 1, light 1 stands at (-2675, 2125, 1525), or at (-2675, 2125,
    // -1525) when mirrored.
    t->p = CFVector4{e.x, e.y, mirror ? -e.z : e.z, 1};
    t->q = CFQuaternion{0, 0, 0, 1};
    // The matrix is rebuilt from identity with the position in row 3, so it agrees with p and q
    // set above.
    t->output = g_IdentityMatrix;
    t->output.m[3][0] = t->p.x;
    t->output.m[3][1] = t->p.y;
    t->output.m[3][2] = t->p.z;
    const CHRSystemState* state = CHRSystemState::Get();
    // Without a system state the light stays at full strength. Only red, green and blue are
    // dimmed, so 0.8 becomes 0.56 while the fourth component stays 1.
    const float dim = state && state->cutscene ? 0.7f : 1.0f;
    t->channel.key[0] = CFVector4{e.red * dim, e.green * dim, e.blue * dim, 1.0f};
}

void CLightMountController::HandBack(CTrajectory* light) {
    if (!light)
        return;
    // Cleared first so an older request cannot linger; it is set again only if another controller
    // still holds the light. If this mount already holds it, nothing is left to do.
    takeBack = 0;
    if (!light->controller)
        SetTrajectory(light);
    else if (light->controller != this)
        takeBack = 1;
}

void CLightMountController::TakeBackReleased(CTrajectory* light) {
    // Waits until the other controller has let go, then clears the request so the light is taken
    // just once.
    if (takeBack && light && !light->controller) {
        SetTrajectory(light);
        takeBack = 0;
    }
}
