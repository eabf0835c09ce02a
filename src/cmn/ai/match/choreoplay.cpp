/*
 * Drives the figures, nets and puck from two recorded frames, and sets the live match's figure
 * state aside while that lasts. CHOREO_ModeChange with 4 or 5 fills s_replay from the live match,
 * and with 1 loads it back. Between the two, CHOREO_Play decodes a pair of records and hands every
 * handle to Drive or hides its figure. CHOREO_Play does not look at s_replay, so the replay has to
 * be started first or the live places are overwritten with nothing kept.
 */
#include "cmn/ai/match/choreoplay.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/choreo.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/fieldtable.h"
#include "cmn/ai/team/effectobj.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/core/print.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/quaternion.h"

#include <cstring>
#include <memory>

namespace {

// Room for the figures' whole animation state while a replay plays.
constexpr std::uint32_t kChoreoSaveBytes = 1u << 19;

// What a replay keeps of the live match while it plays.
struct ChoreoReplay {
    bool replaying = false;
    std::unique_ptr<CStateVisitor> saved; // the figures' animation state, whole
    PuckVisibility savedPuck;             // both words, given back exactly
    // The figures' places, which the playback moves and the snapshot leaves
    // to the next tick.
    struct Place {
        CFVector4 p;
        CAngle h;
        CFQuaternion q;
        CFMatrix4 output;
    } places[CHOREO_HANDLES];
};
ChoreoReplay s_replay;

bool IsFigure(int h) {
    return h >= 0 && h <= 43 && h != AI_HANDLE_CROWD;
}

bool SameEntry(const std::uint8_t* a, std::int32_t aSize, const std::uint8_t* b,
               std::int32_t bSize) {
    // The sizes are compared first, so memcmp cannot read past the end of the shorter record.
    return aSize == bSize && std::memcmp(a, b, std::size_t(aSize)) == 0;
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// The facing the short way round from a to b.
float LerpFacing(float a, float b, float t) {
    float d = b - a;
    // From 3.0 to -3.0 the plain difference is -6.0; adding a full turn makes it about 0.28, a
    // small step across pi. One correction is enough as long as the two angles lie less than one
    // and a half turns apart.
    if (d > kAnglePi)
        d -= kAngleTwoPi;
    else if (d < -kAnglePi)
        d += kAngleTwoPi;
    return CAngle(a + d * t).value;
}

void Place(int h, float x, float y, float z, float facing) {
    CTrajectory* t = PLAYERANIM_GetTrajectory(h);
    if (!t)
        return;
    t->p.x = x;
    t->p.y = y;
    t->p.z = z;
    t->h = CAngle(facing);
    // Comes last, after the place and facing it has to work from are set.
    t->UpdateMatrix();
}

void SetMode(int h, int mode) {
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    if (CPlayerAnimPart* part = parts ? parts->GetPlayer(h) : nullptr)
        part->SetMode(mode);
}

// One handle from A and B at t (B null: from A alone).
void Drive(int h, const ChoreoEntry& a, const ChoreoEntry* b, float t) {
    const float x = b ? Lerp(a.x, b->x, t) : a.x;
    const float z = b ? Lerp(a.z, b->z, t) : a.z;
    const float facing = b ? LerpFacing(a.facing, b->facing, t) : a.facing;
    // The type of A picks the case, so the caller passes B only when both entries have the same
    // type.
    switch (a.type) {
    case CHOREO_ANIMATED:
        SetMode(h, 2);
        Place(h, x, 0, z, facing);
        break;
    case CHOREO_OFFICE:
        // Seated: the figure stays where the bench code put it.
        SetMode(h, 1);
        break;
    case CHOREO_NET:
        Place(h, x, 0, z, facing);
        break;
    case CHOREO_PUCK: {
        CTrajectory* p = PLAYERANIM_GetTrajectory(h);
        if (p) {
            CFQuaternion qa(a.orientation[0], a.orientation[1], a.orientation[2], a.orientation[3]);
            CFQuaternion q = qa;
            if (b) {
                const CFQuaternion qb(b->orientation[0], b->orientation[1], b->orientation[2],
                                      b->orientation[3]);
                q.Slerp(qa, qb, t);
            }
            p->q = q;
            p->p.x = x;
            p->p.y = b ? Lerp(a.height, b->height, t) : a.height;
            p->p.z = z;
            p->UpdateMatrix();
        }
        // Visibility is a yes or no and is not blended: it follows the entry passed as A until the
        // next pair of records.
        PUCK_SetVisible(a.visible);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool CHOREO_Play(const std::uint8_t* a, std::int32_t aSize, const std::uint8_t* b,
                 std::int32_t bSize, std::int32_t percent) {
    ChoreoFrame fa, fb;
    // Both records are decoded before anything moves, so a damaged second one cannot leave the
    // scene half driven.
    if (!CHOREO_Decode(a, aSize, &fa) || !CHOREO_Decode(b, bSize, &fb))
        return false;
    // The percentage is held to 0..100, so 130 plays as B's place and nothing is extrapolated.
    const float t = float(percent < 0 ? 0 : percent > 100 ? 100 : percent) * 0.01f;
    const bool same = SameEntry(a, aSize, b, bSize);
    for (int h = 0; h < CHOREO_HANDLES; ++h) {
        const ChoreoEntry& ea = fa.actor[h];
        const ChoreoEntry& eb = fb.actor[h];
        if (ea.type == CHOREO_NONE && eb.type == CHOREO_NONE) {
            // Other handles found in neither record, such as the crowd, keep whatever they had.
            if (IsFigure(h))
                SetMode(h, 0);
        } else if (ea.type == CHOREO_NONE) {
            Drive(h, eb, nullptr, 0);
        } else if (eb.type == CHOREO_NONE || eb.type != ea.type || same) {
            // Entries of different types have nothing in common to blend, so A holds for the whole
            // interval; for identical records blending would be wasted work.
            Drive(h, ea, nullptr, 0);
        } else {
            Drive(h, ea, &eb, t);
        }
    }
    return true;
}

void CHOREO_ModeChange(std::int32_t mode) {
    // A start during a running replay is ignored; otherwise the playback's poses would be saved
    // over the live ones.
    if ((mode == 4 || mode == 5) && !s_replay.replaying) {
        // The state is written to a local visitor first and moved into s_replay only if it fits,
        // so a failed start leaves s_replay untouched and the live match running on.
        auto saved = std::make_unique<CStateVisitor>(kChoreoSaveBytes, FIELDVALUE_WHOLE);
        saved->Begin(CStateVisitor::SAVE);
        PLAYERANIM_DescribeState(saved.get(), FIELD_WHOLE_ONLY);
        if (saved->Overflowed()) {
            PRINT(PRINT_ALERT, "CHOREO_ModeChange - the figures' state does not fit: no replay\n");
            return;
        }
        s_replay.saved = std::move(saved);
        for (int h = 0; h < CHOREO_HANDLES; ++h)
            if (const CTrajectory* t = PLAYERANIM_GetTrajectory(h))
                s_replay.places[h] = {t->p, t->h, t->q, t->output};
        s_replay.savedPuck = PUCK_GetVisibility();
        s_replay.replaying = true;
        // Flushing has to follow the save, which still needs the pending requests of the live
        // match.
        if (CPlayerRequestManager* m = PLAYERANIM_GetManager())
            for (int i = 0; i < m->count; ++i)
                if (CAnimRequest* r = m->GetRequest(i))
                    r->Flush();
        if (CPlayerRequestManager* m = PLAYERANIM_GetAltManager())
            for (int i = 0; i < m->count; ++i)
                if (CAnimRequest* r = m->GetRequest(i))
                    r->Flush();
        // Of each twenty handles the last two are left alone: 18, 19, 38 and 39.
        for (int h = 0; h < 40; ++h)
            if (h % 20 < 18) // the goalies keep their figures
                SetMode(h, 1);
        return;
    }
    if (mode == 1 && s_replay.replaying) {
        CStateVisitor& saved = *s_replay.saved;
        // The same visitor now reads, through the same description and mask as the save, so the
        // fields come back in the order they were written.
        saved.Begin(CStateVisitor::LOAD);
        PLAYERANIM_DescribeState(&saved, FIELD_WHOLE_ONLY);
        // The output matrix is put back as stored and not rebuilt, so the pose matches the moment
        // the replay began.
        for (int h = 0; h < CHOREO_HANDLES; ++h)
            if (CTrajectory* t = PLAYERANIM_GetTrajectory(h)) {
                const ChoreoReplay::Place& k = s_replay.places[h];
                t->p = k.p;
                t->h = k.h;
                t->q = k.q;
                t->output = k.output;
            }
        PUCK_RestoreVisibility(s_replay.savedPuck);
        // Frees the visitor that the reference above names, so it must stay behind the last use of
        // the saved data.
        s_replay = ChoreoReplay();
        EFFECTOBJ_MarkRenderActors();
    }
}

bool CHOREO_IsReplaying() {
    return s_replay.replaying;
}

void CHOREO_Release() {
    // Nothing is loaded back here: the figures stay where the playback left them.
    s_replay = ChoreoReplay();
}
