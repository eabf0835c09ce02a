#include "cmn/storyteller2/storynatives.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/online.h"
#include "cmn/audio/commentary.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/cuescript.h"
#include "cmn/storyteller2/storyengine.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/math/random.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Remembered {
    bool started13 = false;
    std::int32_t last13 = 0;
    std::int32_t last44 = -1;
    std::int32_t checkside = 0;
};
Remembered gNat;

// The match draws the program-wide generator: presentation draws its own.
std::int32_t Random() {
    return RAND_NextPresentation();
}
std::int32_t R() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Random()) % 1000u);
}
std::int32_t Count(std::int32_t r, std::initializer_list<std::int32_t> thresholds) {
    std::int32_t n = 0;
    for (std::int32_t t : thresholds)
        n += t <= r;
    return n;
}

std::int32_t PB(int side) {
    return AI_CountInPenaltyBox(side);
}

std::int32_t Score(int side) {
    const Coach* c = COACH_Get(side);
    return c ? c->score : 0;
}

std::int32_t Relation(const StoryEventRecord& r) {
    const std::int32_t a = r.Byte(24), b = r.Byte(25);
    if (a == 3 && b == 3)
        return 0;
    if (a == 2 && b == 2)
        return 1;
    switch (a) {
    case 4:
        return 2;
    case 1:
        return 3;
    case 7:
        return 4;
    case 5:
        return 5;
    case 3:
        return 6;
    case 2:
        return 7;
    case 6:
        return 8;
    case 8:
        return 9;
    default:
        return 0;
    }
}

void Default(std::int32_t* w) {
    const std::int32_t steps = DIR_GetCueSteps(w[0]);
    for (std::int32_t i = 0; i < steps && i < 5; ++i)
        w[2 + i] = 0;
}

// Cue 30's pairs: kind 0 gives 1 with a partner, kind 1 gives 3 or 2, any
// other kind repeats the value before (0 for the first).
void Pairs(std::int32_t* w, const StoryEventRecord& r) {
    std::int32_t previous = 0;
    const std::int32_t pairs[3][2] = {{2, 5}, {1, 4}, {0, 3}};
    for (int i = 0; i < 3; ++i) {
        const std::int32_t kind = r.Word(pairs[i][0]), partner = r.Word(pairs[i][1]);
        std::int32_t v = previous;
        if (kind == 0)
            v = partner != 0 ? 1 : 0;
        else if (kind == 1)
            v = partner != 0 ? 3 : 2;
        w[2 + i] = v;
        previous = v;
    }
}

// Cue 32, the game's end: the scores, the periods played and the shoot-out.
void GameEnd(std::int32_t* w, StoryEventRecord& r) {
    const std::int32_t b = g_GameData.gameMode;
    const bool shootout = GAME_IsShootout();
    const std::int32_t s0 = Score(0), s1 = Score(1);
    const bool level = s0 == s1;
    if (b >= 5 && b <= 8 && s0 > s1) {
        w[2] = 2;
    } else if (MATCH().period > 2) {
        if (level) {
            w[2] = 4;
        } else if (shootout) {
            w[2] = 5;
        } else {
            w[2] = 3;
            const StoryEventRecord goal = StoryEventRecord::Of(CStoryteller::Get().lastgoal,
                                                               sizeof CStoryteller::Get().lastgoal);
            r = goal;
        }
    } else {
        w[2] = level ? 1 : 0;
    }
    w[3] = shootout ? 1 : 0;
    if (b >= 5 && b <= 8 && s1 < s0)
        w[4] = 2;
    else
        w[4] = level ? 1 : shootout ? 5 : 0;
}

} // namespace

void STORY_ResetNatives() {
    gNat = Remembered();
}

void STORY_SetCheckSide(std::int32_t side) {
    gNat.checkside = side;
}

void STORY_RunCueNative(std::int32_t* w, std::uint8_t* record, std::int32_t* length) {
    if (!w || w[0] < 0)
        return;
    StoryEventRecord r = StoryEventRecord::Of(record, length ? *length : 0);
    const std::int32_t cue = w[0];
    switch (cue) {
    case 31:
        break;
    case 7:
    case 19:
    case 37:
    case 40:
    case 46:
    case 57:
    case 58:
    case 62:
    case 65:
        w[2] = w[3] = 0;
        break;
    case 29:
    case 47:
    case 56:
        w[2] = 0;
        break;
    case 15:
        w[2] = w[3] = w[4] = 0;
        break;
    case 14:
        R();
        w[2] = 0;
        break;
    case 5:
    case 6:
        w[2] = Relation(r);
        w[3] = w[4] = 0;
        break;
    case 8:
        w[2] = w[3] = 0;
        {
            const std::int32_t arg = 32;
            PBP_QueueSpeech(231, 1, &arg);
            PBP_StartNextSpeech();
        }
        break;
    case 10: {
        const Coach* c0 = COACH_Get(0);
        const Coach* c1 = COACH_Get(1);
        w[2] = c0 && c1 && c0->goalieInNet && c1->goalieInNet ? 0 : 1;
        break;
    }
    case 11:
        w[2] = MATCH_Online().SessionActive() ? 0 : Count(R(), {125, 250, 375, 500, 625, 750, 875});
        break;
    case 12:
        w[2] = Count(R(), {250, 500, 750});
        break;
    case 13:
        if (!gNat.started13) {
            gNat.started13 = true;
            gNat.last13 = Random();
        }
        gNat.last13 = (gNat.last13 + 1) % 3;
        w[2] = gNat.last13;
        break;
    case 17:
        w[2] = r.Byte(4) == 0 ? 1 : 0;
        break;
    case 20:
    case 22: {
        w[1] = R() < 200 ? 1 : 0;
        w[2] = Count(R(), {166, 333, 500, 667, 834});
        if (w[1] == 1) {
            const std::int32_t arg = 16;
            PBP_QueueSpeech(231, 1, &arg);
        }
        break;
    }
    case 21: {
        const std::int32_t r_ = R();
        const Coach* c1 = COACH_Get(1);
        w[2] = r_ < 200                  ? 0
               : r_ < 400                ? 1
               : r_ < 500                ? 2
               : r_ >= 700               ? 7
               : (c1 && c1->goalieInNet) ? 5
                                         : 6;
        break;
    }
    case 24:
        w[2] = Count(R(), {200, 400, 600, 800});
        break;
    case 25:
        w[2] = r.Byte(0) == 0 ? 1 : 0;
        break;
    case 26:
        w[1] = 0;
        w[2] = Count(R(), {83, 166, 249, 332, 415, 498, 581, 664, 747, 830, 913});
        break;
    case 28: {
        const std::int32_t r_ = R();
        w[2] = r_ < 200 ? 0 : r_ < 400 ? 2 : r_ < 600 ? 3 : r_ < 800 ? 4 : 5;
        break;
    }
    case 30:
        Pairs(w, r);
        break;
    case 32:
        GameEnd(w, r);
        break;
    case 35:
        w[2] = r.Byte(1) == 0 ? 0 : r.Byte(1) == 1 ? 1 : 2;
        w[3] = R() >= 500 ? 1 : 0;
        break;
    case 38:
    case 43:
        w[1] = Count(R(), {250, 500, 750});
        w[2] = Relation(r);
        w[3] = 0;
        break;
    case 39:
        w[2] = R() >= 500 ? 1 : 0;
        w[3] = 0;
        break;
    case 41:
        w[2] = r.Byte(1) == 0 || r.Byte(2) == 0 ? 1 : 0;
        w[3] = 0;
        break;
    case 44: {
        std::int32_t v;
        do
            v = Random() % 6;
        while (v == gNat.last44);
        gNat.last44 = v;
        w[2] = v;
        break;
    }
    case 45: {
        auto code = [](std::int32_t n) { return n >= 3 ? 3 : n; };
        w[2] = MATCH().period >= 1 ? 1 : 0;
        w[3] = code(PB(0));
        w[4] = code(PB(1));
        break;
    }
    case 51:
        w[2] = w[4] = r.Byte(26) ? 1 : 0;
        w[3] = 0;
        break;
    case 52:
        w[2] = w[3] = w[5] = 0;
        w[4] = w[6] = Count(R(), {333, 666}) + (r.Byte(26) ? 3 : 0);
        break;
    case 63:
        w[2] = r.Byte(5) ? 1 : 0;
        w[3] = w[4] = 0;
        break;
    case 64:
        w[2] = r.Byte(4) ? 1 : 0;
        break;
    case 76:
    case 77: {
        w[2] = r.Word(19) >= 20 ? 1 : 0;
        w[3] = w[4] = 0;
        break;
    }
    case 92:
    case 93:
    case 94:
        w[2] = w[3] = 0;
        break;
    default:
        Default(w);
        break;
    }
    if (record && length && r.length >= 0 && r.length <= StoryEventRecord::kMax) {
        std::memcpy(record, r.data, std::size_t(r.length));
        *length = r.length;
    }
}
