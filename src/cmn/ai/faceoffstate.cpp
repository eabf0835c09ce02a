/*
 * Answers questions about the current face-off from the match's face-off record and works out
 * where each player lines up for it. A position starts from the spot's column and row; the
 * player's line slot and his coach's formation code then pick an offset, which is turned to his
 * attacking direction. Goalies are placed from their net instead.
 */
#include "cmn/ai/faceoffstate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"

#include <cmath>

namespace {
// Formation offsets (x, z) from the spot for a team attacking positive z.
constexpr float kOffset[18][2] = {
    {0, 0},        {624, -816},   {-624, -816}, {734.4f, -144}, {0, -144},      {-734.4f, -144},
    {1056, -168},  {-1056, -168}, {624, -480},  {-624, -480},   {0, -1056},     {576, -1152},
    {-576, -1152}, {0, -1344},    {1680, -96},  {-1680, -96},   {686.4f, -432}, {-686.4f, -432},
};

// Offset index by formation kind and line slot (slot 4 the centre).
constexpr std::uint8_t kFormation[21][7] = {
    {0, 11, 12, 3, 4, 5, 13},  {0, 1, 2, 5, 4, 3, 13},   {0, 10, 3, 14, 4, 17, 11},
    {0, 11, 12, 17, 4, 3, 6},  {0, 1, 3, 5, 4, 6, 8},    {0, 1, 12, 17, 4, 3, 6},
    {0, 3, 12, 5, 4, 16, 6},   {0, 10, 5, 6, 4, 3, 8},   {0, 3, 12, 5, 4, 6, 8},
    {0, 1, 17, 6, 4, 3, 12},   {0, 10, 3, 14, 4, 5, 6},  {0, 1, 2, 3, 4, 5, 13},
    {0, 10, 5, 16, 4, 15, 12}, {0, 11, 12, 16, 4, 5, 7}, {0, 2, 5, 3, 4, 7, 9},
    {0, 2, 11, 16, 4, 5, 9},   {0, 5, 11, 3, 4, 17, 7},  {0, 10, 3, 7, 4, 5, 9},
    {0, 5, 11, 3, 4, 7, 9},    {0, 2, 16, 7, 4, 5, 11},  {0, 10, 5, 15, 4, 3, 7},
};

const FaceoffRecord& R() {
    return MATCH().faceoff;
}
// The player's line-up slot 0..6 in his team's line record, -1 when absent.
int LineSlot(const Coach* c, const Skater* s) {
    for (int slot = 0; slot < 7; ++slot)
        if (c->line[COACH_LINE_SLOT0 + slot] == s->handle)
            return slot;
    return -1;
}

} // namespace

bool FACEOFF_IsWaitingForDrop() {
    return R().phase >= 1 && R().phase <= 4;
}
std::int32_t FACEOFF_GetTicksSinceDrop() {
    return MATCH().framecounter - R().droptick;
}
std::int32_t FACEOFF_GetSpotKind() {
    return R().phase;
}
float FACEOFF_GetSpotX() {
    const std::int32_t col = R().column;
    // A column outside the table gives 0, so callers always get a usable coordinate; the row is
    // treated alike.
    return col >= 0 && col < 3 ? FACEOFF_SPOT_X[col] : 0.0f;
}
float FACEOFF_GetSpotZ() {
    const std::int32_t row = R().row;
    return row >= 0 && row < 5 ? FACEOFF_SPOT_Z[row] : 0.0f;
}

FaceoffSpot RULES_GetFaceoffSpot() {
    return FaceoffSpot{MATCH().faceoff.column, MATCH().faceoff.row};
}

// Returns false and leaves x and z untouched when there is no skater or his team has no coach.
bool FACEOFF_CalcTakerPosition(const Skater* s, float* x, float* z) {
    const Coach* c = s ? COACH_Get(s->team) : nullptr;
    if (!c)
        return false;
    const float sx = FACEOFF_GetSpotX();
    const float sz = FACEOFF_GetSpotZ();
    int slot = LineSlot(c, s);
    // A goalie missing from the line record is still placed at his net, not among the skaters.
    if (slot == 0 || (slot < 0 && AI_IsGoalie(s))) {
        // The goalie stands 144 out from his net toward the spot.
        const float netz = s->attackdirection ? -RINK_GOALLINE : RINK_GOALLINE;
        const float dx = sx, dz = sz - netz;
        // Scales the line from net to spot to length 144: dx 300 and dz 400 give len 500 and an
        // offset of 86.4, 115.2.
        const float len = std::sqrt(dx * dx + dz * dz);
        *x = dx / len * 144.0f;
        *z = netz + dz / len * 144.0f;
        return true;
    }
    // This comes before the short-handed remapping, so a skater outside the line is moved by it
    // like slot 6.
    if (slot < 0)
        slot = 6;
    if (c->skatersAllowed == 3 && slot == 6)
        slot = 3;
    else if (c->skatersAllowed == 4 && (slot == 3 || slot == 6))
        slot = slot == 3 ? 5 : 3;
    // The formation table has rows 0 to 20; any other code uses row 0.
    const int kind = c->faceoffSpotCode >= 0 && c->faceoffSpotCode <= 20 ? c->faceoffSpotCode : 0;
    const float* off = kOffset[kFormation[kind][slot]];
    // Negating both offsets is a half turn about the spot, so left and right stay true for either
    // direction. Kind 0, slot 1 uses offset 11 (576, -1152), which becomes (-576, 1152) for a team
    // attacking negative z.
    const float sign = s->attackdirection ? 1.0f : -1.0f;
    *x = sx + sign * off[0];
    *z = sz + sign * off[1];
    return true;
}
