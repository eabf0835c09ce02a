// The centres' face-off animations: stances while the teams line up, the draw
// a centre chooses, and the race to the puck-take mark that decides the winner.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/core/fieldtable.h"

#include <cstring>

namespace {

constexpr std::int32_t kSoundEventStick = 128; // the centres' sticks meet

// Draw animations with their marks: the winner's puck-take, the loser's
// contact and the end. The AI's draw choice indexes this table.
struct DrawAnim {
    std::int32_t anim;
    int take, contact, end;
};
constexpr DrawAnim kDraws[7] = {
    {235, 9, 11, 12}, {237, 4, 6, 7}, {236, 9, 10, 12}, {223, 5, 6, 14},
    {224, 4, 5, 14},  {638, 4, 9, 7}, {639, 4, 9, 9},
};

// A human centre's draw by octant; the second table for the other shooting side.
constexpr std::int32_t kByOctant[2][8] = {
    {639, 639, 638, 638, 237, 639, 639, 638},
    {638, 638, 639, 639, 237, 638, 638, 639},
};

// The frame last judged per player: the move callbacks run every tick, the
// judges once per animation frame; a new animation starts afresh.
struct Judged {
    std::int32_t anim = -1;
    int frame = -1;
};
Judged s_judged[AI_SKATER_HANDLES];

const DrawAnim* FindDraw(std::int32_t anim) {
    for (const DrawAnim& d : kDraws)
        if (d.anim == anim)
            return &d;
    return nullptr;
}

bool Human(const Skater* s) {
    return s->controllerslot >= 0;
}
bool Centre(const Skater* s) {
    return s->faceoffrole == 1 || s->faceoffrole == 2;
}
bool WingerOrDefence(const Skater* s) {
    return s->faceoffrole >= 3 && s->faceoffrole <= 6;
}

void Play(Skater* s, std::int32_t anim, std::uint32_t mode, float start, float blend,
          void (*move)(CAIObject*)) {
    if (s->handle >= 0 && s->handle < AI_SKATER_HANDLES)
        s_judged[s->handle] = Judged();
    if (CAIObject* actor = AIOBJ_Get(s->handle))
        actor->PlayAnim(anim, mode, 1.0f, start, blend, nullptr, move);
}

// The move callbacks' common part: the animation's own drive, then the
// player and his current frame when it is one not judged yet.
bool DriveAndGetFrame(CAIObject* actor, Skater** s, AnimFrame* f) {
    if (!actor)
        return false;
    AIMOTION_AnimDriven(actor);
    *s = SKATER_Get(actor->handle);
    if (!*s || actor->handle >= AI_SKATER_HANDLES || !actor->GetCurrentAnim(f))
        return false;
    Judged& j = s_judged[actor->handle];
    const int frame = static_cast<int>(f->frame);
    if (j.anim == f->anim && j.frame == frame)
        return false;
    j = Judged{f->anim, frame};
    return true;
}

void Stop(Skater* s) {
    s->faceoffflags &= static_cast<std::uint8_t>(~FACEOFF_BUSY);
    if (CAIObject* actor = AIOBJ_Get(s->handle))
        actor->StopAction();
}

std::int32_t ReadyStance(const Skater* s) {
    return s->attackdirection ? 578 : 579;
}

// Seven-bit counters of the statistics word at byte 8.
void CountFaceoff(Skater* s, bool won) {
    if (s->handle < 0 || s->handle >= 40)
        return;
    GamePlayerStats& st = g_GameData.playerStats[s->handle / 20][s->handle % 20];
    std::uint32_t w;
    std::memcpy(&w, st.bytes8, sizeof w);
    const std::uint32_t taken = (w + 1) & 0x7F;
    const std::uint32_t wins = ((w >> 7) + (won ? 1 : 0)) & 0x7F;
    w = (w & ~0x3FFFu) | taken | wins << 7;
    std::memcpy(st.bytes8, &w, sizeof w);
}

// The winner's draw at its end: the puck played in his team's recorded
// direction, the teammates released when it has a receiver, and the face-off
// over.
void PlayTheDraw(Skater* s) {
    const std::int32_t receiver = AI_DrawPlay(s, MATCH().draw.direction[s->team]);
    if (receiver >= 0) {
        const Coach* c = COACH_Get(s->team);
        for (int slot = 0; slot < 7; ++slot) {
            Skater* mate = SKATER_Get(c->line[COACH_LINE_SLOT0 + slot]);
            if (mate && mate != s && mate->handle != receiver && !AI_IsGoalie(mate))
                mate->aifield = 6;
        }
    }
    const FaceoffWonEvent e{s->handle};
    ZRVBC_DispatchPayload(EV_DRAW_WON, &e);
    FACEOFF_Complete();
}

} // namespace

void TFACE_SetDrawBlock(bool block) {
    MATCH().faceoffhold = block ? 1 : 0; // the hold word lives in the match state
}

void TFACE_StartStance(Skater* s) {
    if (!s || (s->faceoffflags & FACEOFF_BUSY))
        return;
    std::int32_t anim;
    float start = 0.0f;
    void (*cb)(CAIObject*) = TFACE_OnStanceFrame;
    if (AI_IsGoalie(s)) {
        anim = 111;
    } else if (s->faceoffmode == 4) {
        anim = ReadyStance(s);
        cb = TFACE_OnDrawFrame;
        if (s->team == 0 || s->team == 1)
            MATCH().draw.choice[s->team] = 1;
    } else if (Centre(s)) {
        anim = AIUTIL_Random(100) > 49 ? 577 : 576;
        start = static_cast<float>(AIUTIL_Random(15));
    } else if (WingerOrDefence(s)) {
        anim = AIUTIL_Random(100) > 49 ? 579 : 578;
        start = static_cast<float>(AIUTIL_Random(15));
    } else {
        s->faceoffflags |= FACEOFF_BUSY;
        return;
    }
    Play(s, anim, 17, start, 0.0f, cb);
    s->faceoffflags |= FACEOFF_BUSY;
}

void TFACE_OnStanceFrame(Skater* s, const AnimFrame& f) {
    if (FACEOFF_GetSpotKind() <= 1) {
        Stop(s);
        return;
    }
    if (f.frame < f.length - AI_GetTuning().stanceleadtime)
        return;
    if (AI_IsGoalie(s))
        Play(s, 219, 17, 0.0f, 0.0f, TFACE_OnStanceFrame);
    else if (Centre(s))
        Play(s, 576, 17, 0.0f, 0.0f, TFACE_OnStanceFrame);
    else if (WingerOrDefence(s))
        Play(s, 578, 17, 0.0f, 0.0f, TFACE_OnStanceFrame);
}

void TFACE_ChooseDraw(Skater* s, int octant) {
    if (!s || MATCH().faceoffhold || s->team < 0 || s->team > 1)
        return;
    const std::uint8_t lockbit = Human(s) ? 0x1 : 0x2;
    DrawRecord& d = MATCH().draw;
    if ((s->lock & lockbit) || d.winner == s->handle)
        return;
    AnimFrame cur{};
    const CAIObject* actor = AIOBJ_Get(s->handle);
    if (actor && actor->GetCurrentAnim(&cur)) {
        const DrawAnim* draw = FindDraw(cur.anim);
        if (draw && static_cast<int>(cur.frame) < draw->take)
            return;
    }
    d.direction[s->team] = static_cast<std::uint8_t>(octant & 7);
    TFACE_StartDraw(octant, s);
}

void TFACE_StartDraw(int octant, Skater* s) {
    if (!s || s->team < 0 || s->team > 1)
        return;
    std::int32_t anim;
    if (Human(s)) {
        const int o = s->attackdirection ? octant & 7 : (octant - 4) & 7;
        anim = kByOctant[s->hand ? 1 : 0][o];
    } else {
        const std::int16_t choice = MATCH().draw.choice[s->team];
        if (choice < 0 || choice >= 7)
            return;
        anim = kDraws[choice].anim;
    }
    CUE_Post(CueSoundEvent{kSoundEventStick, s->handle, -1, -1});
    Play(s, anim, 1, 0.0f, 4.0f, TFACE_OnDrawFrame);
}

void TFACE_DecideWinner(Skater* s) {
    DrawRecord& d = MATCH().draw;
    for (int side = 0; side < 2; ++side) {
        Skater* centre = SKATER_Get(COACH_Get(side)->line[COACH_LINE_SLOT0 + 4]);
        if (!centre)
            continue;
        CountFaceoff(centre, centre == s);
        STATS_CountSideA(STATS_SlotOf(centre));
        if (centre != s)
            centre->aifield = 10;
    }
    d.winner = static_cast<std::uint8_t>(s->handle);
}

void TFACE_OnDrawFrame(Skater* s, const AnimFrame& f) {
    FaceoffRecord& r = MATCH().faceoff;
    DrawRecord& d = MATCH().draw;
    if (r.phase < 2) {
        Stop(s);
        return;
    }
    const DrawAnim* draw = FindDraw(f.anim);
    if (!draw) {
        if (r.timer < -20 && d.winner == DRAW_UNDECIDED && Human(s))
            TFACE_ChooseDraw(s, s->attackdirection ? 4 : 0);
        return;
    }
    const int frame = static_cast<int>(f.frame);
    if (r.phase == 6 && d.winner == DRAW_UNDECIDED && frame == draw->take)
        TFACE_DecideWinner(s);
    if (d.winner == s->handle) {
        if (frame == draw->take || f.last)
            PUCK_GiveTo(s);
        if (frame == draw->end || f.last)
            PlayTheDraw(s);
        return;
    }
    if (Centre(s) && frame == draw->contact) {
        s->faceoffflags &= static_cast<std::uint8_t>(~FACEOFF_BUSY);
        Play(s, ReadyStance(s), 17, 0.0f, 6.0f, TFACE_OnDrawFrame);
    }
}

void TFACE_EndUnplayedDraw() {
    DrawRecord& d = MATCH().draw;
    Skater* winner = d.winner != DRAW_UNDECIDED ? SKATER_Get(d.winner) : nullptr;
    if (!winner) {
        // Neither centre reached his mark: the draw is a coin toss from the
        // match's generator, so a restored match tosses the same.
        const int first = AIUTIL_Random(2);
        for (int i = 0; i < 2 && !winner; ++i)
            winner = SKATER_Get(COACH_Get((first + i) & 1)->line[COACH_LINE_SLOT0 + 4]);
        if (!winner) {
            FACEOFF_Complete();
            return;
        }
        TFACE_DecideWinner(winner);
    }
    PUCK_GiveTo(winner);
    PlayTheDraw(winner);
}

void TFACE_OnDrawFrame(CAIObject* actor) {
    Skater* s = nullptr;
    AnimFrame f{};
    if (DriveAndGetFrame(actor, &s, &f))
        TFACE_OnDrawFrame(s, f);
}

void TFACE_OnStanceFrame(CAIObject* actor) {
    Skater* s = nullptr;
    AnimFrame f{};
    if (DriveAndGetFrame(actor, &s, &f))
        TFACE_OnStanceFrame(s, f);
}

int TFACE_GetSideControllerCount(int side) {
    int n = 0;
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
        const Skater* s = SKATER_Get(side * AI_SKATERS_PER_TEAM + i);
        if (s && (side == 0 || side == 1) && s->controllerslot >= 0)
            ++n;
    }
    return n;
}

void FACEOFFDRAW_Reset() {
    for (Judged& j : s_judged)
        j = Judged();
}

StateBlock FACEOFFDRAW_State(int index) {
    return index == 0 ? StateBlock{&s_judged, sizeof s_judged} : StateBlock{};
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(TFACE_OnDrawFrame);
AIMOVE_NAMED(TFACE_OnStanceFrame);
} // namespace
