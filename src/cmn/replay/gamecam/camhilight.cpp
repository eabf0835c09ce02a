/*
 * Zooms a row's field of view in for a while and then back out. Creation saves the row's base
 * field of view, starts the blend and sets a countdown; the ticks run that countdown down, and its
 * end goes through the same release as an explicit destroy. One slot per row holds the state, and
 * gLive says whether a slot is in use.
 */
#include "cmn/replay/gamecam/camhilight.h"

#include "cmn/replay/gamecam/camera.h"

namespace {

struct HighlightType {
    std::int32_t hold, zoomIn, zoomOut; // camera-clock units
    float factor;
    bool obeysPreference;
};
// Indexed by type. Entry 0 has a factor of 0, which must not reach the division in
// CM_CreateHighlight; the range check there keeps it out.
constexpr HighlightType kTypes[8] = {
    {},
    {1, 0, 20000, 2.0f, true},
    {20000, 16600, 16600, 1.45f, true},
    {20000, 16600, 16600, 1.45f, true},
    {20000, 16600, 16600, 1.32f, true},
    {6833, 16600, 16600, 1.32f, true},
    {999999, 16600, 16600, 1.32f, false},
    {50000, 16600, 16600, 1.15f, true},
};
// Camera-clock units per rig unit of the blends.
constexpr float kClockPerRigUnit = 83;

// Callers get pointers into these slots, so an old pointer sees the next highlight of its row.
CamHilight gHighlights[CM_ROWS];
bool gLive[CM_ROWS] = {};

bool ValidRow(std::int32_t row) {
    return row >= 0 && row < CM_ROWS;
}

// The field of view moves to `fov` at once or over `clock` units; the rig's
// base holds it after the blend.
void BlendFov(std::int32_t row, float fov, std::int32_t clock) {
    CamRig& rig = CM_Rig(row);
    rig.fovBase = fov;
    RigChannel& c = rig.ch[kChFov];
    if (clock <= 0) {
        c.mode = RigChannel::kSpring;
        c.value = c.target = rig.fov = rig.fovIn = fov;
        c.velocity = 0;
        return;
    }
    c.StartHermite(fov, 0, float(clock) / kClockPerRigUnit);
}

} // namespace

CamHilight* CM_CreateHighlight(std::int32_t row, std::int32_t type, CamHilightCallback callback,
                               void* argument) {
    if (!ValidRow(row) || type < 1 || type > 7 || gLive[row] || CM_Row(row).kind != kCamGameplay ||
        CM_State().hold != 0)
        return nullptr;
    const HighlightType& t = kTypes[type];
    CamHilight& h = gHighlights[row];
    h = CamHilight();
    h.type = type;
    h.callback = callback;
    h.argument = argument;
    // Type 2 lasts 20000 + 16600 = 36600 units, of which the zoom takes 16600 / 83 = 200 rig
    // units.
    h.countdown = t.hold + t.zoomIn;
    // BlendFov stores the end value in fovBase at once, so this is a settled value even while an
    // earlier highlight still blends out.
    h.baseFov = CM_Rig(row).fovBase;
    h.row = row;
    gLive[row] = true;
    BlendFov(row, h.baseFov / t.factor, t.zoomIn);
    return &h;
}

CamHilight* CM_HighlightByScript(std::int32_t type, CamHilightCallback callback, void* argument) {
    if (type >= 1 && type <= 7 && kTypes[type].obeysPreference && !CM_HighlightPreference())
        return nullptr;
    return CM_CreateHighlight(0, type, callback, argument);
}

CamHilight* CM_CoverageHighlight() {
    // Must come first: creation refuses a row that is not on the gameplay camera.
    CM_GameplayCoverage(0);
    CamHilight* h = CM_HighlightByScript(6, nullptr, nullptr);
    constexpr int kPresentationPoint = 8;
    RIG_BlendToTarget(CM_Rig(0), kPresentationPoint, 120, 0);
    return h;
}

CamHilight* CM_GetHighlight(std::int32_t row) {
    return ValidRow(row) && gLive[row] ? &gHighlights[row] : nullptr;
}

void CM_HighlightTick(std::int32_t row, std::int32_t elapsed) {
    CamHilight* h = CM_GetHighlight(row);
    if (!h)
        return;
    h->countdown -= elapsed;
    if (h->countdown <= 0)
        CM_DestroyHighlight(row);
}

void CM_DestroyHighlight(std::int32_t row) {
    CamHilight* h = CM_GetHighlight(row);
    if (!h)
        return;
    // Cleared before the callback, so a destroy called from inside it finds no highlight and
    // returns.
    gLive[row] = false;
    if (h->callback)
        h->callback(h->argument);
    BlendFov(row, h->baseFov, kTypes[h->type].zoomOut);
    h->type = 0;
    h->countdown = -1;
}

void CM_ResetHighlights() {
    for (int row = 0; row < CM_ROWS; ++row) {
        gLive[row] = false;
        gHighlights[row] = CamHilight();
    }
}
