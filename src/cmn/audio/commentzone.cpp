/*
 * Turns rink positions, controller counts, the match clock, team statistics and the match log into
 * small integer codes for the commentary. ZONE_Setup fills a shared table of four-cornered zones
 * and must run before ZONE_GetFlags gives more than its base word. ZONE_Contains tests a point
 * against one zone and its mirror images, and ZONE_GetFlags combines those answers with the side's
 * direction of play. The PBP functions keep nothing between calls: they read the match state
 * afresh, and the two that pick a team may draw from the presentation random generator.
 */
#include "cmn/audio/commentzone.h"

#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/stats.h"
#include "cmn/audio/commentary.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/random.h"

#include <array>

namespace {

struct Corner {
    std::int64_t x, z;
};

// Corners 0 to 3 go round the quad, so 0-2 and 1-3 are the diagonals that centreOf crosses. A
// mirror flag adds the image with that coordinate negated.
struct CommentaryZone {
    float x[4], z[4];
    bool mirrorx = false, mirrorz = false;
    bool used = false;
};

std::array<CommentaryZone, ZONE_COUNT> gZones;
bool gReady = false;

constexpr float kBlue = RINK_BLUELINE;

void setZone(int i, float w, const float (&corners)[8], bool mx, bool mz) {
    CommentaryZone& zone = gZones[std::size_t(i)];
    for (int k = 0; k < 4; ++k) {
        // Only the positive marker is replaced here, so a corner on the negative boards has to be
        // passed as -w, as zone 3 does.
        zone.x[k] = corners[2 * k] == 1e9f ? w : corners[2 * k];
        zone.z[k] = corners[2 * k + 1];
    }
    zone.mirrorx = mx;
    zone.mirrorz = mz;
    zone.used = true;
}

// The diagonals' crossing, their slopes scaled down by ten so the products
// stay small; parallel diagonals give the corners' mean.
Corner centreOf(const Corner (&c)[4]) {
    const std::int64_t ax = (c[2].x - c[0].x) / 10, az = (c[2].z - c[0].z) / 10;
    const std::int64_t bx = (c[3].x - c[1].x) / 10, bz = (c[3].z - c[1].z) / 10;
    const std::int64_t den = ax * bz - az * bx;
    if (den == 0)
        return {(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].z + c[1].z + c[2].z + c[3].z) / 4};
    // num keeps full scale while ax and az are tenths, so num * ax / den comes out at full scale
    // again. Zone 1 gives a = (-148, 148), b = (-148, -148), den = 43808 and num = 219040, hence
    // the centre (744 - 740, -740 + 740) = (4, 0).
    const std::int64_t num = (c[1].x - c[0].x) * bz - (c[1].z - c[0].z) * bx;
    return {c[0].x + num * ax / den, c[0].z + num * az / den};
}

bool inside(const Corner (&given)[4], Corner p) {
    const Corner centre = centreOf(given);
    // Quadrant slots around the centre, walked as a closed boundary:
    // (+x, +z), (+x, -z), (-x, -z), (-x, +z).
    constexpr int kWalk[4] = {0, 1, 3, 2};
    Corner slot[4];
    bool taken[4] = {false, false, false, false};
    for (const Corner& c : given) {
        // Mirroring one coordinate reverses the order in which the corners run. Sorting them into
        // quadrants gives the walk below one direction for every image, which its sign test
        // depends on.
        const int q = (c.x > centre.x ? 0 : 2) + (c.z > centre.z ? 0 : 1);
        if (taken[q])
            return false; // no quad of the table folds so
        taken[q] = true;
        slot[q] = c;
    }
    for (int k = 0; k < 4; ++k) {
        const Corner& a = slot[kWalk[k]];
        const Corner& b = slot[kWalk[(k + 1) % 4]];
        // A positive cross product puts p on the outer side of edge a-b. For zone 1's edge from
        // (744, 740) to (744, -740), x = 800 at z = 0 gives 56 * 1480, so outside; x = 744 gives
        // 0, which still counts as inside.
        if ((b.x - a.x) * (p.z - a.z) - (p.x - a.x) * (b.z - a.z) > 0)
            return false;
    }
    return true;
}

} // namespace

void ZONE_Setup() {
    const float w = AIARENA_Get().halfwidth;
    constexpr float W = 1e9f; // stands for the half width
    // Clearing first leaves numbers 2, 5, 7 and 8 unused, so ZONE_Contains answers 0 for them.
    gZones = {};
    setZone(0, w, {W, -4080, W, 4080, w - 144, 4080, w - 144, -4080}, false, true);
    setZone(1, w, {744, -740, 744, 740, -744, 740, -744, -740}, false, false);
    setZone(3, w, {W, -1556, W, -1076, -w, -1076, -w, -1556}, false, true);
    setZone(4, w, {240, -4176, 240, -3120, -240, -3120, -240, -4176}, true, false);
    setZone(6, w, {384, -3456, 384, -2036, -384, -2036, -384, -3456}, true, false);
    setZone(9, w, {W, -4800, W, -4080, 504, -4656, 504, -4800}, true, true);
    gReady = true;
}

void ZONE_Reset() {
    // The table itself stays, so ZONE_Contains goes on answering from the last set-up; only
    // ZONE_GetFlags looks at this flag.
    gReady = false;
}

int ZONE_Contains(int zone, float x, float z) {
    if (zone < 0 || zone >= ZONE_COUNT || !gZones[std::size_t(zone)].used)
        return 0;
    const CommentaryZone& q = gZones[std::size_t(zone)];
    // Fractions are cut toward zero, so x = 744.9 is tested as 744 and still lies in zone 1.
    const Corner p{std::int64_t(x), std::int64_t(z)};
    for (int s = 1; s >= (q.mirrorx ? -1 : 1); s -= 2)
        for (int t = 1; t >= (q.mirrorz ? -1 : 1); t -= 2) {
            Corner c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = {std::int64_t(float(s) * q.x[k]), std::int64_t(float(t) * q.z[k])};
            if (inside(c, p))
                return 1;
        }
    return 0;
}

std::uint32_t ZONE_GetFlags(int side, float x, float z) {
    if (!gReady)
        return 0x80000;
    const bool attacking = side == 0 ? z < -kBlue : z > kBlue;
    const bool defending = side == 0 ? z > kBlue : z < -kBlue;
    std::uint32_t flags = ZONE_Contains(1, x, z) ? 0x80011 : 0x80000;
    if (ZONE_Contains(0, x, z))
        flags |= 0x1000;
    if (defending)
        flags |= 0x200;
    // A point in the band but between the blue lines returns here, before the end-zone bits are
    // considered.
    if (ZONE_Contains(3, x, z)) {
        if (attacking)
            flags |= 4;
        else if (defending)
            flags |= 2;
        else
            return flags | 0x10;
    }
    if (!attacking)
        return flags | (defending ? 0x200 : 0x10);
    // Side 1 attacks the other way, so its test on x is reversed and the bit means the same hand
    // for both sides; x = 0 gives 0x4000 for either.
    flags |= (side == 0 ? x > 0 : x < 0) ? 0x2000 : 0x4000;
    if (ZONE_Contains(9, x, z))
        flags |= 8;
    // Zones 6 and 4 overlap, and 6 wins: the point (100, -3300) lies in both and gets only 0x20.
    if (ZONE_Contains(6, x, z))
        flags |= 0x20;
    else if (ZONE_Contains(4, x, z))
        flags |= 0x20000;
    return flags | 0x100;
}

int PBP_PickFocusTeam(int* focus, int* other) {
    *focus = *other = -1;
    const int c0 = TFACE_GetSideControllerCount(0);
    const int c1 = TFACE_GetSideControllerCount(1);
    if (c0 > 0 && c1 == 0) {
        *focus = 0;
        *other = 1;
    } else if (c0 == 0 && c1 > 0) {
        *focus = 1;
        *other = 0;
    } else {
        // Reached when both sides or neither have controllers. Each call draws anew, so a caller
        // should keep the answer if several lines must agree on the team.
        const int r = RAND_NextPresentation() & 1;
        *focus = 1 - r;
        *other = r;
    }
    return *focus;
}

int PBP_PickFocusTeamIds(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    if (a)
        *a = -1;
    if (b)
        *b = -1;
    if (c)
        *c = -1;
    const int c0 = TFACE_GetSideControllerCount(0);
    const int c1 = TFACE_GetSideControllerCount(1);
    int focus = 0;
    std::int32_t* out = nullptr;
    if (c0 > 0 && c1 == 0) {
        focus = 0;
        // A null a passes the id on to b; if that is null too, nothing is stored and only the
        // return value tells the team.
        out = a ? a : b;
    } else if (c0 == 0 && c1 > 0) {
        focus = 1;
        out = a ? a : c;
    } else {
        focus = RAND_NextPresentation() & 1;
        out = focus == 0 ? b : c;
    }
    if (out)
        *out = PBP_GetTeamSpeechId(focus);
    return focus;
}

std::int32_t PBP_GetFaceoffCode(int team, int other) {
    const std::int32_t spot = std::int32_t(FACEOFF_GetSpotZ());
    const std::int32_t g = spot > std::int32_t(kBlue) ? 1 : spot < -std::int32_t(kBlue) ? -1 : 0;
    // The ends flag sets the sign, so for one spot team 0 and team 1 get opposite values.
    std::int32_t code = (team == 0) == (GAME_GetEndsFlag() != 0) ? g : -g;
    const std::int32_t seconds = MATCH().secondsleft;
    if (MATCH().period == 2 && seconds > 10 && seconds < 60) {
        const std::int32_t d = STATS_GetTeamWord(team, 2) - STATS_GetTeamWord(team, 4);
        // The end value is replaced by a situation: d = -1 with end 1 gives 3, d = 1 with end -1
        // gives 2, an even d at either end gives 2, and the rest give 0.
        if (d == -1 && code == 1)
            code = 3;
        else if (d == 1 && code == -1)
            code = 2;
        else if (d == 0 && code != 0)
            code = 2;
        else
            code = 0;
    } else {
        code = 0;
    }
    const std::int32_t h = STATS_GetTeamWord(team, 16);
    const std::int32_t n = h + STATS_GetTeamWord(other, 16);
    // Small samples are ignored. With n = 25, h = 5 is a share of 0.2 and sets 4, while h = 16 is
    // 0.64 and sets 8.
    if (n > 20) {
        const float share = float(h) / float(n);
        if (share < 0.3f)
            code |= 4;
        if (share > 0.6f)
            code |= 8;
    }
    return code;
}

int PBP_IsThreeInRow(std::int32_t handle) {
    int matches = 0;
    const int count = std::min<int>(g_GameData.logCount, 256);
    for (int i = count - 1; i >= 0; --i) {
        const GameLogEntry& e = g_GameData.log[i];
        if (!(e.bytes[3] & 0x20))
            continue;
        // Entries without the 0x20 bit were skipped, but a marked entry of another player ends the
        // run at once.
        if (e.bytes[5] != std::uint8_t(handle))
            return 0;
        if (++matches == 3)
            return 1;
    }
    return 0;
}

std::int32_t PBP_GetTripleCode(const GoalRecord& goal) {
    if (goal.scorer < 0 || goal.scorer >= 40)
        return 0;
    // Handles count 20 to a team, so scorer 27 is row 1, place 7. The test is for exactly three,
    // so a fourth goal gives 0 again.
    if (g_GameData.playerStats[goal.scorer / 20][goal.scorer % 20].goals != 3)
        return 0;
    return PBP_IsThreeInRow(goal.scorer) ? 2 : 1;
}
