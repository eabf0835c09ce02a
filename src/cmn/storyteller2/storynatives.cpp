/*
 * Turns a cue number, the cue's event record and the present state of the match into a handful of
 * small codes. STORY_RunCueNative switches on the number in the first word; its cases write the
 * words directly or through helpers that read scores, penalty boxes, goalies and controllers, and
 * others draw at random. It works on its own StoryEventRecord and writes that back at the end,
 * which is how a case can hand the caller a different record. A few cases depend on earlier runs
 * through gNat: cue 81 reuses the side cue 82 stored, and cue 80 the side given to
 * STORY_SetCheckSide. Words that a case does not assign keep what the caller put there.
 */
#include "cmn/storyteller2/storynatives.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/online.h"
#include "cmn/audio/commentary.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/replay/cuescript.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/storyteller2/storyengine.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Choices that outlive a single run, so that a cue can avoid or follow an earlier one.
// STORY_ResetNatives puts back the defaults below.
struct Remembered {
    // False until cue 13 first runs; that run draws the starting point of its cycle.
    bool started13 = false;
    std::int32_t last13 = 0;
    // Cue 44's last variant; -1 equals none of 0 to 5, so the first draw is not restricted by it.
    std::int32_t last44 = -1;
    // Kept as given and masked to 0 or 1 where cue 80 reads it.
    std::int32_t checkside = 0;
    std::int32_t side82 = 0; // the side cue 82 took, for cue 81
};
Remembered gNat;

// The match draws the program-wide generator: presentation draws its own.
std::int32_t Random() {
    return RAND_NextPresentation();
}
// A draw from 0 to 999. The remainder is taken unsigned, so a negative draw cannot give a negative
// result.
std::int32_t R() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Random()) % 1000u);
}
// Turns a draw into a variant by counting the thresholds at or below it. With 250, 500 and 750, a
// draw of 499 gives 1 and a draw of 500 gives 2; n thresholds yield 0 to n.
std::int32_t Count(std::int32_t r, std::initializer_list<std::int32_t> thresholds) {
    std::int32_t n = 0;
    for (std::int32_t t : thresholds)
        n += t <= r;
    return n;
}

std::int32_t PB(int side) {
    return AI_CountInPenaltyBox(side);
}

// A side without a coach counts as having no goals.
std::int32_t Score(int side) {
    const Coach* c = COACH_Get(side);
    return c ? c->score : 0;
}

// Codes bytes 24 and 25 of the record. The second byte matters only when both are 3 or both are 2,
// so those pairs are tested before the switch: 3 with 3 gives 0, but 3 with 1 gives 6. An unlisted
// first byte also gives 0.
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

// Zeroes one variant for each step of the cue, starting at w2. The cap of five keeps the writes
// within w2 to w6 however many steps the cue has.
void Default(std::int32_t* w) {
    const std::int32_t steps = DIR_GetCueSteps(w[0]);
    for (std::int32_t i = 0; i < steps && i < 5; ++i)
        w[2 + i] = 0;
}

// Cue 30's pairs: kind 0 gives 1 with a partner, kind 1 gives 3 or 2, any
// other kind repeats the value before (0 for the first).
void Pairs(std::int32_t* w, const StoryEventRecord& r) {
    // The value carries over from pair to pair in the order of the table. Kind 0 with a partner
    // gives 1, then kind 1 without one gives 2, and a following kind 7 repeats that 2.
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
    // This test comes first, so in modes 5 to 8 a lead of the first side gives 2 whatever the
    // period.
    if (b >= 5 && b <= 8 && s0 > s1) {
        w[2] = 2;
    } else if (MATCH().period > 2) {
        if (level) {
            w[2] = 4;
        } else if (shootout) {
            w[2] = 5;
        } else {
            w[2] = 3;
            // Only a decided game past period 2 without a shoot-out swaps the record for the last
            // goal's. STORY_RunCueNative then copies that record and its length back to the
            // caller.
            const StoryEventRecord goal = StoryEventRecord::Of(CStoryteller::Get().lastgoal,
                                                               sizeof CStoryteller::Get().lastgoal);
            r = goal;
        }
    } else {
        w[2] = level ? 1 : 0;
    }
    w[3] = shootout ? 1 : 0;
    // A level score is tested before the shoot-out. Outside the special modes, 3-2 after a
    // shoot-out gives 5, while 2-2 gives 1 with or without one.
    if (b >= 5 && b <= 8 && s1 < s0)
        w[4] = 2;
    else
        w[4] = level ? 1 : shootout ? 5 : 0;
}

bool Ctrl(int side) {
    return CTRL_GetSideControllerCount(side) > 0;
}

// False as well when the side has no coach.
bool GoalieIn(int side) {
    const Coach* c = COACH_Get(side);
    return c && c->goalieInNet;
}

// 0 for none or one in the box, 1 for two, 2 for three, 0 for more.
std::int32_t Pb(std::int32_t n) {
    return n == 2 ? 1 : n == 3 ? 2 : 0;
}

// Packs two counts of 0 to 3 into 0 to 14: (1, 0) gives 3 and (3, 3) gives 14. (0, 0) would be -1
// and is raised to 0, so it shares its code with (0, 1).
std::int32_t PairCode(std::int32_t x, std::int32_t y) {
    const std::int32_t v = 4 * x + y - 1;
    return v < 0 ? 0 : v;
}

// A kind outside 0 to 17 gives 0, the same code as kinds 0 and 2, so 0 does not tell an unknown
// kind apart.
std::int32_t ShotCode(std::int32_t kind) {
    static constexpr std::int32_t kCodes[18] = {0, 4,  0, 8, 9,  5, 7,  10, 10,
                                                2, 11, 1, 3, 12, 6, 15, 14, 13};
    return kind >= 0 && kind < 18 ? kCodes[kind] : 0;
}

// A player's place off the ice: 0 on it, 1-2 the bench, 3 the box; -1 for
// no player.
std::int32_t PlaceOf(std::int32_t handle) {
    const Skater* s = SKATER_Get(handle);
    return s ? s->place : -1;
}
// Handles from 20 up belong to the second side; a negative handle falls to the first.
std::int32_t SideOf(std::int32_t handle) {
    return handle >= 20 ? 1 : 0;
}

// The status of a player's strength: 0 while nobody sits in either box.
std::int32_t StrengthCode(std::int32_t handle) {
    // Two empty boxes give 4. Otherwise the player's own side decides: exactly one in its box
    // gives 1 and any other number gives 2, none included. With one man in the other side's box
    // alone, the result is 2.
    if (PB(0) + PB(1) == 0)
        return 4;
    return PB(SideOf(handle)) == 1 ? 1 : 2;
}

// The side the match state names: the shooting side of a shoot-out or a
// penalty shot, else the first.
std::int32_t StateSide() {
    const std::int32_t side = MATCH().shootingside;
    return side == 1 ? 1 : 0;
}

// Cues 81, 82, 87: the phase told from a side's point of view.
std::int32_t PhaseWord(std::int32_t side, const std::int32_t (&withCtrl)[3],
                       const std::int32_t (&without)[3]) {
    // Phases other than 0 and 1 share the third entry. With the callers' tables, phase 1 gives 1
    // for a side with a controller and 4 for one without.
    const std::int32_t phase = CStoryteller::Get().phase;
    const int i = phase == 0 ? 0 : phase == 1 ? 1 : 2;
    return Ctrl(side) ? withCtrl[i] : without[i];
}

// Cues 33 and 36: the side that leads the shoot-out (the second on a tie).
std::int32_t ShootoutSide() {
    // Only the low byte of each count is compared, and a missing coach counts as 0. Goals of 3 to
    // 2 give side 0, while 2 to 2 gives side 1.
    const Coach* c0 = COACH_Get(0);
    const Coach* c1 = COACH_Get(1);
    return (c0 ? c0->shootoutgoals & 0xFF : 0) <= (c1 ? c1->shootoutgoals & 0xFF : 0) ? 1 : 0;
}

// Gives 0 when there is no executor manager or no active executor.
std::int32_t TeamContext(int side, int value) {
    const CGameExecutorManager* m = GAMEEXEC_GetManager();
    const CGameExecutor* e = m ? m->GetActiveExecutor() : nullptr;
    return e ? e->GetContext().GetTeamContext(side, value) : 0;
}

void Cue33(std::int32_t* w) {
    const std::int32_t s = ShootoutSide();
    w[2] = GoalieIn(s) ? 0 : 1;
    w[3] = GAME_IsShootout() ? 1 : 0;
    // The side looked at is the second when it has a controller, else the first, even if nobody
    // controls that one.
    const int k = Ctrl(1) ? 1 : 0;
    const std::int32_t v = TeamContext(k, 11);
    // The fourth word starts as the shoot-out flag and the tests below replace it in rising
    // priority, so their order matters: first the team context, then controllers on both sides,
    // then the team number.
    w[4] = w[3];
    if (v == 6)
        w[4] = Score(k) > Score(1 - k) ? 3 : 2;
    else if (v == 5)
        w[4] = Score(k) > Score(1 - k) ? 1 : 0;
    if (Ctrl(0) && Ctrl(1))
        w[4] = 3;
    // Codes 34 to 53 become 0 to 19. Any other code forces 4 and overrides all the choices above.
    const std::int32_t team = std::int32_t(g_GameData.team[k].code2) - 34;
    if (team < 0 || team > 19)
        w[4] = 4;
}

// Cues 59 and 61: each side's box, or 3 for the side the record flags; the
// first branch when byte 2 is `first`.
void BoxWords(std::int32_t* w, const StoryEventRecord& r, std::int32_t first) {
    w[2] = 0;
    const std::int32_t b3 = r.Byte(3), b4 = r.Byte(4);
    if (r.Byte(2) == first) {
        w[3] = b4 ? 3 : Pb(PB(1));
        w[4] = b3 ? 3 : Pb(PB(0));
    } else {
        w[3] = b3 ? 3 : Pb(PB(0));
        w[4] = b4 ? 3 : Pb(PB(0));
    }
}

// Cue 78: the milestone's statistic (byte 96) and entry (byte 97).
std::int32_t MilestoneWord(const StoryEventRecord& r) {
    // The entry must fit its statistic, or the result is 0. Among goals, entry 2 has no word of
    // its own and gives 0 too; an assist entry of 12 gives 13, and for the remaining statistic
    // entries 16 to 19 pass through unchanged.
    const std::int32_t a = r.Byte(96), b = r.Byte(97);
    if (a == 0) {
        static constexpr std::int32_t kGoals[9] = {1, 2, -1, 6, 7, 8, 9, 10, 11};
        return b >= 0 && b <= 8 && kGoals[b] > 0 ? kGoals[b] : 0;
    }
    if (a == 1)
        return b == 9 ? 3 : b == 10 ? 5 : b >= 11 && b <= 14 ? b + 1 : 0;
    return b == 15 ? 4 : b >= 16 && b <= 19 ? b : 0;
}

std::int32_t StoppageWord() {
    switch (GAMEFLOW_GetStoppageDetail()) {
    case 21:
        return 1;
    case 22:
        return 9;
    case 23:
        return 8;
    case 24:
        return 2;
    case 25:
        return 6;
    case 26:
        return 10;
    case 27:
        return 7;
    case 28:
        return 4;
    case 29:
        return 3;
    case 32:
        return 5;
    default:
        return 0;
    }
}

// Cue 80: the penalties of the side the check choice told (x) against the
// other's, each player once.
void Cue80(std::int32_t* w, std::int32_t x) {
    const PenaltyList& list = PENALTY_GetList();
    // Counts distinct players, i for side x and j for the other: a player with two records adds
    // one, because a record is skipped when an earlier one has the same team and player.
    std::int32_t i = 0, j = 0;
    for (int a = 0; a < list.count && a < PenaltyList::kCapacity; ++a) {
        const PenaltyRecord& p = list.records[a];
        bool seen = false;
        for (int b = 0; b < a; ++b)
            seen = seen || (list.records[b].team == p.team && list.records[b].player == p.player);
        if (seen)
            continue;
        (p.team == x ? i : j) += 1;
    }
    // More than three players on either side gives 0 here instead of being clamped. One player on
    // each side gives PairCode(1, 1), which is 4.
    w[2] = i <= 3 && j <= 3 ? PairCode(i, j) : 0;
    w[3] = i + j == 1 ? 0 : 1;
    const PenaltyBook& book = PENALTY_Book();
    // The box count of each side is raised by the book's stack value for it and then clamped to 3,
    // so totals of 5 and 1 become PairCode(3, 1), which is 12.
    const std::int32_t m = PB(x) + book.stack[x & 1], n = PB(1 - x) + book.stack[(1 - x) & 1];
    w[4] = PairCode(std::min(3, m), std::min(3, n));
}

} // namespace

void STORY_ResetNatives() {
    gNat = Remembered();
}

void STORY_SetCheckSide(std::int32_t side) {
    gNat.checkside = side;
}

// The caller needs room for seven words, since cue 52 writes up to w6, and for
// StoryEventRecord::kMax bytes in the record, since the record written back may be longer than the
// one passed in. A null word array or a negative cue does nothing.
void STORY_RunCueNative(std::int32_t* w, std::uint8_t* record, std::int32_t* length) {
    if (!w || w[0] < 0)
        return;
    StoryEventRecord r = StoryEventRecord::Of(record, length ? *length : 0);
    const std::int32_t cue = w[0];
    switch (cue) {
    // Leaves the words as the caller set them, where the default case would zero variants.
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
        // The result is not used, but the call still takes a number from the presentation
        // generator; removing it would shift the draws that follow.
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
            // Queued and started at once, unlike cues 20 and 22, which only queue theirs.
            PBP_QueueSpeech(231, 1, &arg);
            PBP_StartNextSpeech();
        }
        break;
    case 10: {
        const Coach* c0 = COACH_Get(0);
        const Coach* c1 = COACH_Get(1);
        w[2] = GoalieIn(0) && GoalieIn(1) ? 0 : 1;
        w[3] = c0 && c1 && c0->skatersAllowed == 5 && c1->skatersAllowed == 5 ? 0 : 1;
        break;
    }
    case 0: {
        w[2] = w[3] = 0;
        const std::int32_t place = PlaceOf(r.Word(19));
        // The box is counted only when the player is in it. With two of his side there, the fourth
        // word becomes 3; a player on the bench gives 1 and one on the ice 0.
        const std::int32_t n = place == 3 ? PB(SideOf(r.Word(19))) : 0;
        w[4] = place == 1 || place == 2 ? 1 : place == 3 && n >= 1 && n <= 3 ? n + 1 : 0;
        break;
    }
    case 1: {
        w[2] = 0;
        const std::int32_t place = PlaceOf(r.Word(19));
        const std::int32_t n = place == 3 ? PB(SideOf(r.Word(19))) : 0;
        // Unlike cue 0, two and three in the box share a code here.
        w[3] = place == 1 || place == 2 ? 1 : n == 1 ? 2 : n == 2 || n == 3 ? 3 : 0;
        break;
    }
    case 33:
        Cue33(w);
        break;
    case 34:
        // The setting on either side decides without a draw; otherwise 1 and 0 are equally likely.
        w[2] = ((g_GameData.sideSettings[0] | g_GameData.sideSettings[1]) & 0x800) ? 2
               : R() >= 500                                                        ? 1
                                                                                   : 0;
        break;
    case 36:
        w[2] = GoalieIn(ShootoutSide()) ? 0 : 1;
        w[3] = GAME_IsShootout() ? 1 : 0;
        w[4] = 0;
        break;
    case 42: {
        // The situation's flag the original sets here is the match's: the
        // storyteller leaves it alone.
        w[2] = Relation(r);
        // Bit 0 of byte 26 picks a side and the box counted is the opposite one's. Period phase 2
        // overrides the count with 3.
        const std::int32_t n = PB(1 - (r.Byte(26) & 1));
        w[3] = CStoryteller::Get().periodphase == 2 ? 3 : n == 0 ? 0 : n == 1 ? 1 : 2;
        w[4] = 0;
        break;
    }
    case 59:
        BoxWords(w, r, 1);
        break;
    case 60:
        w[2] = 0;
        if (r.Byte(2) != 2) {
            w[3] = r.Byte(3) ? 3 : Pb(PB(0));
            w[4] = r.Byte(4) ? 3 : Pb(PB(1));
        } else {
            w[4] = r.Byte(3) ? 3 : Pb(PB(0));
            w[3] = r.Byte(4) ? 3 : Pb(PB(0));
        }
        break;
    case 61:
        BoxWords(w, r, 2);
        break;
    case 66:
    case 67: {
        const std::int32_t first = PlaceOf(r.Byte(0)), second = PlaceOf(r.Byte(1));
        // Adds 2 when the first player is off the ice and 1 when the second is on it, so both
        // together give 3. A missing player has place -1 and adds nothing in either position.
        w[4] = (first > 0 ? 2 : 0) + (second == 0 ? 1 : 0);
        break;
    }
    case 70:
    case 72:
        w[2] = ShotCode(r.Word(1));
        w[3] = 0;
        w[4] = StrengthCode(r.Byte(28));
        break;
    case 74:
    case 75: {
        w[2] = w[3] = 0;
        const std::int32_t place = PlaceOf(r.Word(19));
        w[4] = place == 1 || place == 2 ? 1 : 0;
        break;
    }
    case 78:
        w[2] = MilestoneWord(r);
        w[3] = w[4] = 0;
        break;
    case 79:
        w[2] = StoppageWord();
        break;
    case 80:
        Cue80(w, gNat.checkside & 1);
        break;
    case 81:
        w[2] = PhaseWord(gNat.side82, {2, 1, 0}, {5, 4, 3});
        break;
    case 82:
        // Stored before use and kept for cue 81, which therefore tells the same side even if the
        // match state has moved on. Cue 87 makes the same choice without touching the stored side.
        gNat.side82 = StateSide();
        w[2] = PhaseWord(gNat.side82, {2, 1, 0}, {5, 4, 3});
        break;
    case 87:
        w[2] = PhaseWord(StateSide(), {2, 1, 0}, {5, 4, 3});
        break;
    case 95:
        w[2] = w[5] = ShotCode(r.Word(1));
        w[3] = StrengthCode(r.Byte(28));
        w[4] = 0;
        break;
    case 11:
        // An online session gets the fixed variant 0 and takes no draw; otherwise the eight
        // variants are equally likely.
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
        // Steps through 0, 1 and 2 in turn from a random start: a stored 1 gives 2, and the next
        // run gives 0.
        gNat.last13 = (gNat.last13 + 1) % 3;
        w[2] = gNat.last13;
        break;
    case 17:
        w[2] = r.Byte(4) == 0 ? 1 : 0;
        break;
    case 20:
    case 22: {
        // Two separate draws: the first sets the commentary word one time in five, and the second
        // picks one of six variants. The speech is queued only when the first draw succeeded.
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
        // Draws of 500 to 699 depend on the second side's goalie, 5 when he is in net and 6 when
        // not. The other shares are fixed: 200 each for 0 and 1, 100 for 2 and 300 for 7.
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
        // Five equal shares, written out because the variants skip 1 and Count yields only
        // consecutive numbers.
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
        // Draws again until the variant differs from the last one, so the same one is not shown
        // twice running.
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
        // The draw gives 0 to 2 and a set byte 26 moves it to 3 to 5: a draw of 400 gives 1, or 4
        // with the byte set. Both words get the same variant from one draw.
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
    case 77:
        w[2] = SideOf(r.Word(19));
        w[3] = w[4] = 0;
        break;
    case 92:
    case 93:
    case 94: {
        w[2] = w[3] = 0;
        const PenaltyList& list = PENALTY_GetList();
        w[4] = 0;
        // Becomes 1 as soon as one listed penalty has flag 0x10; an empty list leaves 0.
        for (int i = 0; i < list.count && i < PenaltyList::kCapacity; ++i)
            w[4] |= (list.records[i].flags & 0x10) ? 1 : 0;
        break;
    }
    default:
        Default(w);
        break;
    }
    // Runs after the whole switch, so cue 32's replacement reaches the caller. Without a buffer or
    // a length pointer, or with a length outside 0 to kMax, the caller's record stays as it was.
    if (record && length && r.length >= 0 && r.length <= StoryEventRecord::kMax) {
        std::memcpy(record, r.data, std::size_t(r.length));
        *length = r.length;
    }
}
