/*
 * Translates the storyteller's pending cue into a presentation for the auto-replay director and
 * passes the director's callbacks back to the story code. Slot 0 holds the stoppage presentation
 * and slot 1 the face-off one; each has a prepare step that must run before its start step.
 * STORY_DirectorReset installs the callback object and STORY_DirectorRelease removes it.
 * Interludes run apart from the slots, under a flag that records whether this code started one.
 */
#include "cmn/storyteller2/storydirector.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/online.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/storyteller2/storycues.h"
#include "cmn/storyteller2/storynatives.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/math/random.h"

#include <cstring>

namespace {

std::int32_t gLastCheckCue = -1; // kind 58's last choice
bool gInterlude = false;         // an interlude was started in this wait

CStoryteller& S() {
    return CStoryteller::Get();
}
CAutoReplayDirector& D() {
    return CAutoReplayDirector::Get();
}

void PlaySound(std::int32_t number) {
    const std::int32_t arg = 0;
    AUDIO_PlaySoundEvent(std::uint32_t(number), 1, &arg);
}

// What the director asks of the storyteller while it tells stories.
class DirectorStory final : public AutoReplayStory {
public:
    bool Drives() override { return S().active != 0; }
    void RunNative(std::int32_t* words, std::uint8_t* record, std::int32_t* length) override {
        STORY_RunCueNative(words, record, length);
    }
    // Cue 9 is the one STORY_DirectorPrepareFaceoff picks for the opening draw of a later period,
    // so the introduction is spoken as that slot begins. Cues 51 and 52 fade the music first.
    void SlotStarting(std::int32_t cue) override {
        if (cue == 9)
            STORY_SayPeriodIntro();
        if (cue == 51 || cue == 52)
            AUDIO_FadeOutMusic(500);
    }
    void ReplaySubmitted(std::int32_t type, const std::uint8_t* record,
                         std::int32_t length) override {
        STORY_OnGoalReplay(type, record, length);
    }
    // Cue 87 is chosen while the shoot-out goes on; its attempt line is spoken once step 1 has
    // ended.
    void StepEnded(std::int32_t cue, std::int32_t step) override {
        if (cue == 87 && step == 1)
            STORY_SayShootoutAttempt();
    }
};
DirectorStory gStory;

// Leaves the player untouched when the subject is out of range, so the caller must set it to -1
// beforehand.
std::int32_t SideOf(const StoryCue& cue, std::int32_t* player) {
    const auto& subjects = S().engine.subjects;
    if (cue.subject < 0 || cue.subject >= std::int32_t(subjects.size()))
        return -1;
    const StorySubject& s = subjects[std::size_t(cue.subject)];
    *player = s.handle;
    return s.side;
}

// A goal (kind 9) from its record: the scorer's side, the goalie in net
// (byte 29) and the score before it (words at 36 and 38).
std::int32_t GoalCue(const StoryEventRecord& r) {
    const std::int32_t goalmode = 0; // the commentary's plain goal calls
    std::int32_t cue;
    const bool nogoalie = r.Byte(29) == 0xFF;
    // The first match wins. A Short(36) of 1 against a Short(38) of 7 is more than five behind and
    // gives 39, even with no goalie in net.
    if (r.Byte(5) && goalmode == 2)
        cue = 19;
    else if (r.Short(36) < r.Short(38) - 5)
        cue = 39;
    else if (nogoalie)
        cue = goalmode == 1 ? 40 : 37;
    else
        cue = r.Byte(19) == 0 ? 38 : 43;
    // Cue 42 replaces only 38 and 43, so it needs a goalie in net and a positive byte 30.
    if (goalmode == 1 && !nogoalie)
        cue = 41;
    else if ((cue == 38 || cue == 43) && r.SignedByte(30) > 0)
        cue = 42;
    return cue;
}

// Line 208 of a presented goal (kinds 11, 13): the scorer's goals in this
// match.
void SayGoalCount(const StoryEventRecord& r) {
    // The record is read as a goal only at exactly that size. A scorer without a skater or stats
    // is told with 0 goals.
    if (r.length != std::int32_t(sizeof(GoalRecord)))
        return;
    const std::int32_t scorer = r.Byte(28);
    const Skater* s = SKATER_Get(scorer);
    PBP_SayStoryLine208(s && s->stats ? s->stats->goals : 0, scorer);
}

// The first penalty-list entry with flag 0x10 (a penalty shot), or any.
const PenaltyRecord* FirstPenalty(bool shot) {
    // Returns a pointer into the list itself, or null when nothing fits; use it before the list
    // changes. The loop is bounded by the capacity as well as by the stored count.
    const PenaltyList& list = PENALTY_GetList();
    for (int i = 0; i < list.count && i < PenaltyList::kCapacity; ++i)
        if (!shot || (list.records[i].flags & 0x10))
            return &list.records[i];
    return nullptr;
}

// The game's end: 32 without a winner named, else 33 when the winner (the
// side whose shoot-out goals are the more, on a tie the second) has a person
// at its controls, 36 when the computer won it.
std::int32_t GameEndCue(bool named, std::int32_t* side) {
    // The side goes by the coaches' score fields and is written even when no winner is named: 3-2
    // gives side 0, while 2-2 gives side 1.
    const Coach* c0 = COACH_Get(0);
    const Coach* c1 = COACH_Get(1);
    const std::int32_t g0 = c0 ? c0->score : 0, g1 = c1 ? c1->score : 0;
    *side = g1 >= g0 ? 1 : 0;
    if (!named)
        return 32;
    return CTRL_GetSideControllerCount(*side) > 0 ? 33 : 36;
}

} // namespace

// Not a plain lookup: depending on the kind it speaks a line, plays a sound, draws random numbers
// or counts a check, so call it once per presentation. Side and player start as the subject's, and
// a case overrides them where the record knows better. A null cue gives the default choice, and a
// kind without a case keeps the default cue.
StoryDirectorChoice STORY_ChooseDirectorCue(const StoryCue* cue) {
    StoryDirectorChoice c;
    const std::int32_t kind = cue ? cue->params.kind : -1;
    if (!cue)
        return c;
    const StoryEventRecord& r = cue->record;
    std::int32_t player = -1;
    c.side = SideOf(*cue, &player);
    c.player = player;
    switch (kind) {
    case 2:
        c.cue = 65;
        break;
    case 3:
    case 6:
        c.cue = 63;
        break;
    case 4:
        c.cue = 62;
        break;
    case 5:
        c.cue = 64;
        break;
    case 7:
        c.cue = 85;
        break;
    case 8:
        c.cue = 84;
        break;
    case 9:
        c.cue = GoalCue(r);
        c.side = r.Byte(19) & 1;
        c.player = r.Byte(28);
        c.scoreflag = true;
        break;
    case 10:
        c.cue = 77;
        c.scoreflag = true;
        break;
    case 11:
    case 13:
        c.cue = kind == 11 ? 75 : 74;
        SayGoalCount(r);
        c.scoreflag = true;
        break;
    case 12:
        c.cue = 76;
        c.scoreflag = true;
        break;
    case 14:
        // A player handle is side * 20 plus the number within the team, so team 1, player 7
        // becomes 27.
        if (const PenaltyRecord* p = FirstPenalty(true)) {
            c.cue = 29;
            c.side = p->team & 1;
            c.player = c.side * 20 + p->player;
        } else {
            c.cue = 79;
            const bool h0 = CTRL_GetSideControllerCount(0) > 0;
            const bool h1 = CTRL_GetSideControllerCount(1) > 0;
            // With people on both sides the draw picks one; with people on one side, that side is
            // taken. With none the subject's side stays. The random number is drawn only in the
            // first case.
            c.side = h0 && h1 ? RAND_NextPresentation() & 1 : h1 ? 1 : h0 ? 0 : c.side;
            const PenaltyRecord* first = FirstPenalty(false);
            c.player = first ? (first->team & 1) * 20 + first->player : -1;
        }
        break;
    case 16:
    case 18:
    case 20:
        c.cue = 82;
        break;
    case 22:
    case 23:
    case 24:
        c.cue = 78;
        break;
    case 25:
        c.cue = 90;
        c.side = r.Byte(0);
        break;
    case 26:
    case 43:
        c.cue = 16;
        c.side = r.Byte(0);
        break;
    case 27:
        c.cue = 91;
        c.side = r.Byte(0);
        break;
    case 28:
    case 29:
        c.cue = kind == 28 ? 70 : 95;
        // Handles from 20 up belong to side 1.
        c.side = r.Byte(29) >= 20 ? 1 : 0;
        c.player = r.Byte(29);
        break;
    case 31:
        c.cue = 7;
        break;
    case 32:
        c.cue = 8;
        break;
    case 33:
        c.cue = 44;
        break;
    case 36:
        c.cue = 30;
        break;
    case 37: {
        const Skater* actor = SKATER_Get(r.Word(0));
        // An online session takes precedence over the actor. Without one, a goalie gives 14, and a
        // skater or a missing actor gives 13.
        c.cue = MATCH_Online().SessionActive() ? 11 : actor && AI_IsGoalie(actor) ? 14 : 13;
        c.side = c.player = -1;
        c.faceoffflag = true;
        break;
    }
    case 40:
        c.cue = 45;
        break;
    case 41:
        c.cue = 47;
        break;
    case 42:
        c.cue = 46;
        PlaySound(166);
        break;
    case 44:
        c.cue = 27;
        c.side = r.Word(2);
        break;
    case 45:
    case 50:
        c.cue = 0;
        break;
    case 47:
        c.cue = 6;
        break;
    case 48:
        c.cue = 5;
        break;
    case 49:
        c.cue = 1;
        break;
    case 30: {
        // By the record's type word; most types first give the plain shot
        // view one time in ten.
        const std::int32_t type = r.Word(2);
        // These types skip the draw and use up no random number. Types 7 and 15 still end at 21
        // through the default.
        const bool fixed = type == 7 || type == 12 || type == 13 || type == 15;
        if (!fixed && RAND_NextPresentation() % 1000 < 100) {
            c.cue = 21;
            break;
        }
        switch (type) {
        case 6:
            c.cue = 22;
            break;
        case 10:
            c.cue = 26;
            break;
        case 12:
            c.cue = 7;
            break;
        case 13:
            c.cue = 8;
            break;
        default:
            c.cue = 21;
            break;
        }
        break;
    }
    case 34:
        // Cue 35 needs 2 in the upper half of word 0 and a word 2 from 1 to 4; anything else gives
        // 34.
        c.cue = (r.Word(0) >> 16) == 2 && r.Word(2) >= 1 && r.Word(2) <= 4 ? 35 : 34;
        c.side = c.player = -1;
        break;
    case 38:
    case 39: {
        // The side told is drawn: 0 the hitter's, 1 the player hit's.
        const std::int32_t bit = RAND_NextPresentation() & 1;
        // Passes the draw on to the story natives, so that they work with the same side as the cue
        // chosen here.
        STORY_SetCheckSide(bit);
        const std::int32_t b2 = r.Byte(2);
        // Byte 2 at 2 or 3 picks entry 0 or 1 depending on the side drawn; any other value picks
        // entry 2. With byte 2 at 3 and the bit at 1 the index is 1, so a skater's hit gives cue
        // 94. The goalie table is chosen by the hitter, even when the player hit is the one told.
        const std::int32_t index = b2 == 2 || b2 == 3 ? ((b2 == 2) == (bit == 0) ? 1 : 0) : 2;
        const std::int32_t hitter = r.Word(2);
        const Skater* h = SKATER_Get(hitter);
        static constexpr std::int32_t kGoalie[3] = {57, 58, 56}, kSkater[3] = {93, 94, 92};
        c.cue = h && AI_IsGoalie(h) ? kGoalie[index] : kSkater[index];
        c.player = bit == 0 ? hitter : r.Word(3);
        c.side = bit;
        c.faceoffflag = true;
        break;
    }
    case 51:
    case 53:
        c.cue = 51;
        c.scoreflag = true;
        break;
    case 52:
    case 54:
        c.cue = 52;
        c.scoreflag = true;
        break;
    case 35: {
        std::int32_t side;
        c.cue = GameEndCue(r.SignedByte(0) >= 0, &side);
        // The winner's side only helped to choose the cue; the slot gets no side.
        c.side = -1;
        break;
    }
    case 55: {
        GoalRecord latest;
        std::memcpy(&latest, EVENT_GetLast22(), sizeof latest);
        c.cue = 15;
        // The side opposite the scorer's: handles below 20 are side 0, which gives 1.
        c.side = latest.scorer < 20 ? 1 : 0;
        break;
    }
    case 56:
    case 57:
        // A nonzero result leads to the shoot-out attempt cue, zero to the game's end.
        if (GAMEFLOW_CheckPeriodEnd(1) != 0) {
            c.cue = 87;
        } else {
            const Coach* c0 = COACH_Get(0);
            const Coach* c1 = COACH_Get(1);
            std::int32_t side;
            c.cue = GameEndCue(true, &side);
            // The comparison yields 1 or 0 as the side: shoot-out goals of 2 and 3 give side 1,
            // and so does a tie.
            c.side = (c1 ? c1->shootoutgoals & 0xFF : 0) >= (c0 ? c0->shootoutgoals & 0xFF : 0);
        }
        break;
    case 58:
        // Alternates between the two cues, beginning with 66 after a reset.
        c.cue = gLastCheckCue == 66 ? 67 : 66;
        gLastCheckCue = c.cue;
        ++S().checks;
        c.side = c.player = -1;
        break;
    default:
        break;
    }
    return c;
}

void STORY_DirectorReset() {
    D().Reset();
    gLastCheckCue = -1;
    gInterlude = false;
    STORY_ResetNatives();
    AUTOREPLAY_SetStory(&gStory);
}

// The script is stopped while gStory is still installed; only then is the hook taken away.
void STORY_DirectorRelease() {
    D().StopScript();
    AUTOREPLAY_SetStory(nullptr);
}

// Fills the director's fields and slot 0 without starting anything. A null cue writes -1 and null
// values as well, so nothing of the previous presentation stays behind.
void STORY_DirectorPrepare(const StoryCue* cue) {
    const StoryDirectorChoice c = STORY_ChooseDirectorCue(cue);
    CAutoReplayDirector& d = D();
    d.replayType = cue ? cue->params.replaytype : -1;
    d.clipId = cue ? cue->clip : -1;
    d.cueClip = cue ? S().engine.Clip(cue->clip) : nullptr;
    d.SetSlot(0, c.cue, cue ? cue->record.data : nullptr, cue ? cue->record.length : 0, c.side,
              c.player);
    d.scoreFlag = c.scoreflag;
    d.faceoffFlag = c.faceoffflag;
}

void STORY_DirectorStartReplay() {
    CStoryteller& s = S();
    // Besides an active storyteller, a current list is needed, since s.current is read next. The
    // replay-start hook runs ahead of the slot, so a penalty summary is requested before the
    // pictures begin.
    if (!s.active || s.currentlist == 0)
        return;
    STORY_OnReplayStart(s.current);
    D().StartSlot(0);
}

namespace {

// The period a face-off is played in and the seconds its clock will show
// at the draw; -1 for a short overtime's start. After a period's end the clock
// still reads 0:00 while the face-off is set up: the match starts the next
// period only when this face-off restores the stoppage's snapshot.
std::int32_t FaceoffClock(std::int32_t* period) {
    const MatchState& m = MATCH();
    *period = m.period;
    // While time is left, or when the period-end check is not 1, the clock is reported as it
    // stands. At 0:00 of period 0 with the check at 1, the period becomes 1 and the full period
    // length is returned.
    if (m.secondsleft != 0 || m.ticksleft != 0 || m.period < 0 || m.period > 3 ||
        GAMEFLOW_CheckPeriodEnd(0) != 1)
        return m.secondsleft;
    *period = m.period < 3 ? m.period + 1 : 3;
    const int mode = GAMEOPT_GetOvertimeMode();
    // The -1 cannot equal the period length, which keeps a short overtime from being introduced as
    // a period's opening draw.
    return *period == 3 && mode >= 2 && mode <= 4 ? -1 : GAMEOPT_GetPeriodSeconds();
}

} // namespace

void STORY_DirectorPrepareFaceoff() {
    if (!S().active || GAME_IsShootout())
        return;
    std::int32_t cue = -1, side = -1;
    const std::int32_t shooter = GAME_GetShooter();
    // The penalty shot is tested first, so it wins even at a period's opening. The side stored is
    // the one facing the shooter: a shooter handle below 20 gives 1.
    if (CLOCK_IsStopped() && SKATER_Get(shooter)) {
        // A penalty shot: the match introduced its shooter (event 52).
        cue = 83;
        side = shooter < 20 ? 1 : 0;
    } else if (std::int32_t period = 0; FaceoffClock(&period) == GAMEOPT_GetPeriodSeconds()) {
        // A period's opening draw is introduced (a short overtime's is not);
        // the first period's as the game's.
        cue = period == 0 ? 10 : 9;
    }
    // Written even when no cue was chosen; the -1 then replaces whatever an earlier face-off left
    // in slot 1.
    D().SetSlot(1, cue, nullptr, 0, side, -1);
}

void STORY_DirectorStartFaceoff() {
    if (!S().active)
        return;
    // The strength line is requested before the slot starts. Without an active storyteller the
    // pending state is not even asked for.
    if (PBP_TakeStrengthPending())
        PBP_SayStrength();
    D().StartSlot(1);
}

void STORY_DirectorStop() {
    D().Stop();
    D().StopScript();
}

bool STORY_DirectorUpdate() {
    // Reports true at once, without touching the director, when no storyteller is active.
    return !S().active || D().Update();
}

void STORY_DirectorInterlude() {
    CAutoReplayDirector& d = D();
    if (d.running)
        return; // a story's presentation, or the interlude's steps, go on
    // An earlier interlude is ended before the new one starts. The flag is set only past the
    // running test, so STORY_DirectorEndInterlude stops only what was started here.
    d.StopInterlude();
    d.StartInterlude();
    gInterlude = true;
}

void STORY_DirectorEndInterlude() {
    // Makes a second call, or one without an interlude started here, do nothing.
    if (!gInterlude)
        return;
    gInterlude = false;
    D().StopInterlude();
}

bool STORY_DirectorRunning() {
    return D().running != 0;
}
