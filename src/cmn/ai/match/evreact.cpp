/*
 * Turns match events into what the audience sees and hears: sound and crowd cues, music, overlays,
 * speech, emotion codes, shot and goal counts and lines in the game log. The table at the end
 * pairs event ids with handlers, and EVREACT_Subscriptions hands it out. A handler reads its
 * event's payload through Arg, Read or ReadPosition, then posts cues or updates the coaches, the
 * statistics or the log. Chants, the puck's zone, the check sound's spacing, the pending
 * announcement and the random sequence live in one shared ReactionState, which EVREACT_Reset
 * clears and seeds.
 */
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/team/offence/cpass.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/events/soundcue.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/stats.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace evreact;

namespace {

// The sound events (presentation's sound table) the reactions play. Where
// an impact's volume letter is the sound's own number, the letter stays the
// character of that code.
constexpr std::int32_t kSoundZoneCheer = 31;
constexpr std::int32_t kSoundEvent36 = 32;
constexpr std::int32_t kSoundHomeGoal = 33;
constexpr std::int32_t kSoundCrowdBoo = 36;
constexpr std::int32_t kSoundCrowdGroan = 37;
constexpr std::int32_t kSoundStoryStart = 48;
constexpr std::int32_t kSoundPuckImpactOther = 80;
constexpr std::int32_t kSoundPuckImpactLow = 82;
constexpr std::int32_t kSoundCheckKind21 = 86;
constexpr std::int32_t kSoundPuckEvent59 = 91;
constexpr std::int32_t kSoundPuckMoving = 93;
constexpr std::int32_t kSoundPuckEvent97 = 94;
constexpr std::int32_t kSoundPuckHigh = 95;
constexpr std::int32_t kSoundPuckLow = 96;
constexpr std::int32_t kSoundPeriodSiren = 103;
constexpr std::int32_t kSoundPuckImpactKind4 = 104;
constexpr std::int32_t kSoundBodyImpact = 105;
constexpr std::int32_t kSoundCheck = 106;
constexpr std::int32_t kSoundGoalHorn = 109;
constexpr std::int32_t kSoundCheckKind31 = 110;
constexpr std::int32_t kSoundStoppageAtPlayer = 111;
constexpr std::int32_t kSoundFaceoffDrop = 113;
constexpr std::int32_t kSoundEvent60 = 115;
constexpr std::int32_t kSoundEvent99 = 116;
constexpr std::int32_t kSoundContact = 117;
constexpr std::int32_t kSoundCheckKind28 = 118;
constexpr std::int32_t kSoundCountdownBeep = 120;
constexpr std::int32_t kSoundCheckLight = 122;
constexpr std::int32_t kSoundPuckImpactHard = 123;
constexpr std::int32_t kSoundHit = 144;
constexpr std::int32_t kSoundCheerLow = 164;
constexpr std::int32_t kSoundCheer = 165;
constexpr std::int32_t kSoundCheerHigh = 166;
constexpr std::int32_t kSoundStoppage = 1006;
constexpr std::int32_t kSoundHomeWin = 1110;

// Shared by the handlers and the announcement task, and exposed through EVREACT_State. A handler
// that changes a field here changes what later events do, so each field is only meaningful in the
// order the events arrive.
ReactionState s_state;
// A chant lasts kChantSeconds plus a draw below kChantSpread seconds.
constexpr std::int32_t kChantSeconds = 10, kChantSpread = 5;

MatchAudio& P() {
    return MATCH_Audio();
}

// Treats the payload as an array of 32-bit integers. An event without a payload reads as -1 for
// every index, which TeamOf turns into no team. The index is not checked, so a handler must know
// how many integers its event carries.
std::int32_t Arg(const MatchEvent* e, int i) {
    return e->args ? static_cast<const std::int32_t*>(e->args)[i] : -1;
}

// Copies the bytes instead of casting the pointer, so the field needs no alignment. An event
// without a payload gives zero here, unlike Arg, which gives -1.
template <typename T> T Read(const MatchEvent* e, std::size_t offset) {
    T value{};
    if (e->args)
        std::memcpy(&value, static_cast<const std::uint8_t*>(e->args) + offset, sizeof value);
    return value;
}

// The position must be three floats in a row, at offset, offset + 4 and offset + 8.
void ReadPosition(const MatchEvent* e, std::size_t offset, float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = Read<float>(e, offset + 4 * k);
}

// Team of a player handle; -1 for anything that is no team's player.
int TeamOf(std::int32_t handle) {
    return handle >= 0 && handle < 40 ? handle / AI_SKATERS_PER_TEAM : -1;
}

std::int32_t Score(int side) {
    return COACH_Get(side)->score;
}

std::int32_t Allowed(int side) {
    return COACH_Get(side)->skatersAllowed;
}

// Returns 1 when the side attacks towards positive z and 0 when it attacks towards negative z,
// which is how the callers apply it to positions. It is worked out on each call, so it follows the
// ends flag when that changes.
int AttackDirection(int team) {
    return COACH_Get(team)->team != GAME_GetEndsFlag() ? 1 : 0;
}

// Draws come from the module's own sequence, seeded in EVREACT_Reset, so the same seed and the
// same events give the same reactions. Adding, removing or reordering a draw shifts the results of
// those after it.
int Draw() {
    return RAND_NextFrom(&s_state.random);
}

// A sound cue: the id, the count of its arguments and up to four of them.

void Sound(std::int32_t id, std::initializer_list<std::int32_t> args = {}) {
    SOUNDCUE_Post(id, args.begin(), args.size());
}

// The callers here pass kind 0 or 1 and an intensity up to 1000, either fixed, drawn with Draw() %
// 1000 or taken from a hit's level.
void CrowdOh(std::int32_t kind, std::int32_t intensity, std::int32_t value) {
    CUE_Post(CueCrowdOh{kind, intensity, value});
}
void Mood(std::int32_t mood) {
    CUE_Post(CueCrowdMood{mood});
}
// Posts the stop even when no chant is running. It leaves chantstart alone, so after a chant is
// cut short the wait for the next one still counts from when that chant began.
void StopChant() {
    s_state.chanting = 0;
    CUE_Post(CueChantStop{});
}
void Cue(std::int32_t cue) {
    CUE_Post(CueMusic{cue});
}
void Overlay(std::int32_t kind, std::int32_t a = 0, std::int32_t b = 0) {
    CUE_Post(CueOverlay{kind, a, b});
}
// Drops any team other than 0 or 1, so handlers can pass the -1 of TeamOf without a check of their
// own.
void Emotion(std::int32_t code, int team) {
    if (team == 0 || team == 1)
        TENSION_OnEvent(code, team);
}
void Focus(std::int32_t mode, std::int32_t side) {
    CUE_Post(CueFocus{mode, side});
}

void AppendLog(const std::uint8_t entry[8]) {
    if (g_GameData.logCount >= 256)
        return; // a full log drops further lines
    std::memcpy(g_GameData.log[g_GameData.logCount].bytes, entry, 8);
    ++g_GameData.logCount;
}

// Byte 3 tells the kinds of log line apart: 0x40 here, 0x20 with extra bits for a goal. Byte 2 is
// the period, as in a goal's line, and bytes 4 and 5 hold end with the low byte first: 0 from the
// period's face-off, 1 from its expiry.
void LogPeriod(std::int32_t periodsplayed, std::uint16_t end) {
    const std::uint8_t entry[8] = {0,
                                   0,
                                   static_cast<std::uint8_t>(periodsplayed),
                                   0x40,
                                   static_cast<std::uint8_t>(end & 0xFF),
                                   static_cast<std::uint8_t>(end >> 8),
                                   0,
                                   0};
    AppendLog(entry);
}

// The one-shot announcement of line 0x8008 with a value.
void Announce(std::int32_t value) {
    s_state.announcevalue = value;
    SYNCTASK_add(EVREACT_RuleAnnounceTask, 5, 5);
}

// Takes bits 8 and 9 of the side's settings, giving 0 to 3. Mode 0 hides the line-change overlay,
// and only mode 1 shows the energy warning.
std::int32_t LineChangeMode(int side) {
    return static_cast<std::int32_t>((g_GameData.sideSettings[side] >> 8) & 3);
}

// --- the handlers, by event id ---

void OnFaceoffComplete(const MatchEvent* e) { // 1
    Focus(0, 0);
    const float puck[3] = {Read<float>(e, offsetof(FaceoffOutcomeEvent, x)), 0,
                           Read<float>(e, offsetof(FaceoffOutcomeEvent, z))};
    SOUNDCUE_At(kSoundFaceoffDrop, puck);
    CUE_Post(CueCrowdLevel{0, 0});
}

// Reacts only when team 0 wins the draw. Excitement above 300 picks the fuller cheer, so exactly
// 300 still gets the low one.
void OnDrawWon(const MatchEvent* e) { // 2
    if (TeamOf(Read<std::int32_t>(e, offsetof(FaceoffWonEvent, handle))) != 0)
        return;
    const std::int32_t excitement = P().CrowdExcitement();
    Sound(excitement > 300 ? kSoundCheer : kSoundCheerLow);
}

// The handle is stored in one byte, so it cannot be negative; a value at or above
// AI_SKATER_HANDLES stands for nobody and becomes -1.
std::int32_t SaveHandle(const MatchEvent* e, int offset) {
    const std::int32_t h = Read<std::uint8_t>(e, offset);
    return h < AI_SKATER_HANDLES ? h : -1;
}

// The save pair is recorded for every save, before the tests that decide whether the crowd reacts.
void OnShotSaved(const MatchEvent* e) { // 21
    const std::int32_t shooter = SaveHandle(e, kSaveShooter);
    const std::int32_t goalie = SaveHandle(e, kSaveGoalie);
    SITUATION_SetSavePair(goalie, shooter, 0);
    const int team = TeamOf(shooter);
    // A shooter of -1 has team -1 and leaves here too, so the lookup below gets a real team 0
    // handle.
    if (Read<std::uint8_t>(e, kSaveFlag) || team != 0)
        return;
    // Flipping the sign of z when the side attacks towards negative z lets one comparison serve
    // both ends: the crowd reacts only if the shooter is past the blue line on the side he
    // attacks.
    const float z = SKATER_Get(shooter)->position[2];
    if ((AttackDirection(team) ? z : -z) > RINK_BLUELINE)
        CrowdOh(1, Draw() % 1000, 10);
}

// The shooter is credited with a shot whatever the save's flag says, but the goalie's shots faced
// grow only when the flag is clear. Either handle may be -1, and the other is still counted.
void OnShotSavedStatistics(const MatchEvent* e) { // 21
    const std::int32_t shooter = SaveHandle(e, kSaveShooter);
    const std::int32_t goalie = SaveHandle(e, kSaveGoalie);
    if (shooter >= 0)
        STATS_CountShot(STATS_SlotOf(SKATER_Get(shooter)));
    if (goalie < 0)
        return;
    if (!Read<std::uint8_t>(e, kSaveFlag))
        STATS_CountShotFaced(STATS_SlotOf(SKATER_Get(goalie)));
}

void OnSave(const MatchEvent* e) { // 88
    const std::int32_t goalie = Read<std::int32_t>(e, offsetof(SaveEvent, goalie));
    if (goalie < 0 || goalie >= AI_SKATER_HANDLES)
        return;
    STATS_CountSave(STATS_SlotOf(SKATER_Get(goalie)));
}

// The goal's bookkeeping comes first, so that the presentation sees the new score.
void OnGoalCount(const MatchEvent* e) { // 22
    if (!Read<std::uint8_t>(e, offsetof(GoalRecord, announce)))
        return;
    const int team = Read<std::uint8_t>(e, offsetof(GoalRecord, team)) & 1;
    Coach* c = COACH_Get(team);
    // A shoot-out goal goes to its own counter and returns, so the score stays as it was and no
    // emotion code is raised.
    if (Read<std::uint8_t>(e, offsetof(GoalRecord, shootout))) {
        ++c->shootoutGoals;
        return;
    }
    ++c->score;
    // The lead is taken after the goal is added and from the scoring side's view. A goal that
    // makes it 3-1 has lead 2 and code 3, and an equaliser has lead 0 and code 6. The match's
    // first goal also has lead 1, so the total is tested before it to give code 2. Leads beyond
    // two either way keep code 0.
    const std::int32_t lead = Score(team) - Score(1 - team);
    std::int32_t code = 0;
    if (Score(0) + Score(1) == 1)
        code = 2;
    else if (lead == 1)
        code = 1;
    else if (lead == 2)
        code = 3;
    else if (lead == 0)
        code = 6;
    else if (lead == -1)
        code = 4;
    else if (lead == -2)
        code = 5;
    Emotion(code, team);
    // A goal scored while allowed two skaters fewer than the opponent raises code 7 on top of the
    // code above.
    if (Allowed(team) == Allowed(1 - team) - 2)
        Emotion(7, team);
}

void OnGoal(const MatchEvent* e) { // 22
    StopChant();
    CUE_Post(CueShake{9});
    const int team = Read<std::uint8_t>(e, offsetof(GoalRecord, team)) & 1;
    // Team 1's lead, with this goal already in it because OnGoalCount has run for the same event.
    // It is negative while team 0 is ahead.
    const std::int32_t d = Score(1) - Score(0);
    if (team == 1) {
        Sound(kSoundCrowdBoo);
        // A lead of 2 for team 1 gives level 200 and a tie gives 0. The remainder keeps the level
        // below 1000, and 100 is used while team 1 is still behind.
        CUE_Post(CueCrowdLevel{d < 0 ? 100 : (d % 10) * 100, 1});
        Mood(d == -1 ? 12 : d < -1 ? 8 : d == 0 ? 13 : d == 1 ? 9 : d == 2 ? 11 : 8);
    } else {
        Sound(kSoundHomeGoal);
        Sound(kSoundGoalHorn, {g_GameData.matchBytes[3]});
        // Team 0 going ahead 3-2 has d = -1, so the index is 3 and the mood 1. A tying goal uses
        // index 2 and mood 6. Leads outside -2 to 2 must not index the table and get mood 0.
        static const std::int32_t kMoods[] = {5, 4, 6, 1, 3}; // by -d from -2 to 2
        Mood(-d >= -2 && -d <= 2 ? kMoods[-d + 2] : 0);
    }
    if (Read<std::uint8_t>(e, offsetof(GoalRecord, announce))) {
        const bool shootout = Read<std::uint8_t>(e, offsetof(GoalRecord, shootout)) != 0;
        const std::int32_t seconds = Read<std::int16_t>(e, offsetof(GoalRecord, secondsleft));
        std::uint8_t kind = 0;
        // The bits add up: a shorthanded goal into an empty net is 2 + 4 = 6, logged as 0x26 once
        // the goal mark 0x20 is added. Shoot-out goals carry none of them.
        if (!shootout)
            kind = static_cast<std::uint8_t>(
                (Read<std::uint8_t>(e, offsetof(GoalRecord, powerplay)) ? 1 : 0) |
                (Read<std::uint8_t>(e, offsetof(GoalRecord, shorthanded)) ? 2 : 0) |
                (Read<std::uint8_t>(e, offsetof(GoalRecord, emptynet)) ? 4 : 0));
        // Turns an assisting player's handle into his index within the team, 0 to 19, so handle 27
        // becomes 7. A handle out of range, as when there was no assist, becomes 0xFF, which no
        // player has.
        auto index = [&](std::size_t offset) -> std::uint8_t {
            const std::int32_t h = Read<std::int32_t>(e, offset);
            return h >= 0 && h < AI_SKATER_HANDLES ? static_cast<std::uint8_t>(h % 20) : 0xFF;
        };
        // Time left is split into minutes and seconds: 754 seconds is stored as 12 and 34.
        const std::uint8_t entry[8] = {
            static_cast<std::uint8_t>(seconds / 60),
            static_cast<std::uint8_t>(seconds % 60),
            static_cast<std::uint8_t>(MATCH().periodsplayed),
            static_cast<std::uint8_t>(kind | 0x20),
            static_cast<std::uint8_t>(team),
            static_cast<std::uint8_t>(Read<std::uint8_t>(e, offsetof(GoalRecord, scorerhandle8)) %
                                      20),
            index(offsetof(GoalRecord, assist1)),
            index(offsetof(GoalRecord, assist2)),
        };
        AppendLog(entry);
    }
    // Eight bytes into the puck position lies its z, whose sign tells at which end of the rink the
    // puck was.
    Focus(1, Read<float>(e, offsetof(GoalRecord, puck) + 8) < 0 ? -1 : 1);
    CUE_Post(CueShake{4});
}

void OnStoppageSummary(const MatchEvent*) { // 25
    Sound(kSoundStoppage, {0, Draw() % 1000, 0});
}

void OnLineChange(const MatchEvent* e) { // 27
    const std::int32_t team = Arg(e, 0), line = Arg(e, 1);
    if (team != 0 && team != 1)
        return;
    if (LineChangeMode(team) != 0 && (line > 0 || !GAME_IsShootout()))
        Overlay(16 + team, line);
}

void OnImpact29(const MatchEvent* e) { // 29: the pass received
    float at[3];
    ReadPosition(e, offsetof(PassReceivedEvent, position), at);
    SOUNDCUE_At(kSoundBodyImpact, at,
                {SOUNDCUE_Impact(Read<std::int32_t>(e, offsetof(PassReceivedEvent, mph)), 'i')});
}

void OnPeriodFaceoff(const MatchEvent* e) { // 32
    LogPeriod(Arg(e, 1), 0);
    CLOCK_SetPeriodProgress(1);
    CUE_Post(CueScene{SceneCall::PresentationReset});
}

// Raises the code for both teams, but not when the first argument is 0 or less, nor when the
// payload is missing and it reads -1.
void OnPeriodFaceoffEmotion(const MatchEvent* e) { // 32
    if (Arg(e, 0) > 0) {
        Emotion(17, 0);
        Emotion(17, 1);
    }
}

void OnPlayerSound34(const MatchEvent* e) { // 34
    const std::int32_t player = Arg(e, 0);
    const Skater* s = SKATER_Get(player);
    if (!s)
        return;
    // The last two of each team's twenty handles are marked as goalies: 18 and 19, 38 and 39.
    // Handles from 40 up belong to neither team and give 0.
    const std::int32_t goalie = player < 40 && player % 20 >= 18 ? 1 : 0;
    SOUNDCUE_At(kSoundBodyImpact, s->position, {1000, goalie});
}

// Team 1 touching the puck is booed only while team 0 is allowed fewer skaters.
void OnIcingTouch(const MatchEvent* e) { // 35
    if (Allowed(0) < Allowed(1) && TeamOf(Arg(e, 0)) == 1)
        Sound(kSoundCrowdBoo);
}

void PlaySound32(const MatchEvent*) { // 36
    Sound(kSoundEvent36);
}

// Without a payload both arguments read -1, the comparison fails and nothing is played. Otherwise
// the third argument picks the crowd's gasp or its cheer, and about one time in 600 a spoken line
// goes with it.
void CrowdOhOrCheer(const MatchEvent* e) { // 37
    if (!(Arg(e, 1) < Arg(e, 0)))
        return;
    if (Arg(e, 2)) {
        CrowdOh(0, 1000, 0);
        if (Draw() % 600 == 0)
            PBP_AnnounceRuleEvent(0x8004, 0);
    } else {
        Sound(kSoundCheer);
        if (Draw() % 600 == 0)
            PBP_AnnounceRuleEvent(0x8007, 0);
    }
}

void OnChant(const MatchEvent* e) { // 39
    if (!GAME_IsPlayLive())
        return;
    const std::int32_t now = e->time;
    const std::int32_t second = CGameTimer::kUnitsPerSecond;
    // A chant is ended by the first event to arrive after its length has run out. Moving
    // chantstart to now makes the wait for the next chant count from the end of this one instead
    // of its start.
    if (s_state.chanting && now - s_state.chantstart > s_state.chantlength * second) {
        StopChant();
        s_state.chantstart = now;
    }
    const MatchState& m = MATCH();
    const std::int32_t gametype = g_GameData.gameType, gamemode = g_GameData.gameMode;
    const std::int32_t value2 = g_GameData.matchBytes[2];
    // Reasons to chant that come from play: period 3 or later, team 1 one goal ahead with under 90
    // seconds left, or sides of unequal strength.
    bool urge =
        (m.period >= 3) || (Score(1) - Score(0) == 1 && m.secondsleft < 90) || !AI_IsEvenStrength();
    bool luck;
    if (gamemode < 5) {
        // Only a remainder of 19 passes, so the chance is one in twenty per event.
        luck = Draw() % 20 > 18;
    } else {
        // Both numbers are drawn every time, whatever they decide. The second gives luck one time
        // in eight; the first can add an urge, also one in eight. Luck cancels urge, so in these
        // modes at most one of the two holds, which decides the chant chosen below.
        const int r1 = Draw(), r2 = Draw();
        luck = (r2 & 7) == 2;
        urge = !luck && (urge || (r1 & 7) == 0);
    }
    // Starts from 84 to 89. A matching game type or match value then swaps in 79 or 80, or 81 to
    // 83, in 94 cases of 100, since remainders 0 to 5 fail the test. The second swap comes later
    // and wins if both match.
    std::int32_t kind = 84 + Draw() % 6;
    if ((gametype == 5 || (value2 >= 30 && value2 <= 43)) && Draw() % 100 > 5)
        kind = 79 + (Draw() & 1);
    if ((gametype == 3 || (value2 >= 44 && value2 <= 55)) && Draw() % 100 > 5)
        kind = 81 + Draw() % 3;
    const std::int32_t wait = gamemode >= 5 ? 30 : 40;
    // Both the wait and the flag must allow it, so chants never overlap and at least 30 or 40
    // seconds pass after a chant that ran its full length.
    if ((urge || luck) && !s_state.chanting && now - s_state.chantstart > wait * second) {
        s_state.chantstart = now;
        s_state.chanting = 1;
        // Gives 10 to 14 whole seconds. EVREACT_StateFault relies on the same two constants for
        // its upper limit.
        s_state.chantlength = kChantSeconds + Draw() % kChantSpread;
        Mood(32);
        std::int32_t chant;
        // A team 0 lead of six or more beats the other choices. Otherwise an urge plays the
        // match's own value and luck alone plays the kind drawn above; in modes below 5 both can
        // hold, and then the urge wins.
        if (Score(0) - Score(1) > 5)
            chant = 91;
        else if (gametype == 1 && gamemode > 4 && Score(1) - Score(0) <= 3 && luck &&
                 Draw() % 100 < 50)
            chant = 95;
        else
            chant = urge ? value2 : kind;
        CUE_Post(CueChantStart{chant});
    }
    // Separate from the chant: while somebody carries the puck, about one event in 800 adds a
    // spoken line.
    const tPuck* puck = PUCK_Get();
    if (puck && puck->owner >= 0 && Draw() % 800 == 1)
        PBP_AnnounceRuleEvent(0x8007, 0);
}

void OnShotBlocked(const MatchEvent*) { // 40
    SOUNDCUE_At(kSoundContact, SOUNDCUE_PuckPosition(), {SOUNDCUE_Impact(EVREACT_PuckMph(), 'u')});
}

// Serves three events that share the shot record. The crowd's reaction depends on the aim, the
// sound on who shot and on the power class.
void PuckImpact(const MatchEvent* e) { // 41, 42, 57
    const std::int32_t mph = EVREACT_PuckMph();
    // The value tested is the size of aimX, so left and right count alike. Strictly between 240
    // and 480 the crowd reacts, with the stronger kind from 81 mph.
    const float z = std::abs(Read<float>(e, offsetof(ShotEventRecord, aimX)));
    if (z > 240 && z < 480)
        CrowdOh(mph >= 81 ? 1 : 0, Draw() % 1000, 0);
    float at[3];
    ReadPosition(e, offsetof(ShotEventRecord, puckPosition), at);
    const std::int32_t kind = Read<std::uint8_t>(e, offsetof(ShotEventRecord, powerClass));
    // A goalie's shot skips the power class: it uses the low impact sound at any speed and marks
    // itself with a last argument of 1.
    if (Read<std::uint8_t>(e, offsetof(ShotEventRecord, goalieShooter))) {
        SOUNDCUE_At(kSoundPuckImpactLow, at, {SOUNDCUE_Impact(mph, 'R'), 1});
        return;
    }
    if (kind == 2) {
        // Class 2 splits at 96 mph: 95 plays sound 82 with its own letter R, while 96 plays sound
        // 123 with 0 in place of a letter.
        const std::int32_t sound = mph < 96 ? kSoundPuckImpactLow : kSoundPuckImpactHard;
        SOUNDCUE_At(sound, at, {SOUNDCUE_Impact(mph, sound == kSoundPuckImpactLow ? 'R' : 0), 0});
    } else {
        const std::int32_t sound = kind == 4 ? kSoundPuckImpactKind4 : kSoundPuckImpactOther;
        SOUNDCUE_At(sound, at, {SOUNDCUE_Impact(mph, sound)});
    }
}

// Reacts only when the shooter's side is the one allowed fewer skaters: a low cheer for team 0, a
// boo for team 1. A shot by the stronger side is passed over.
void OnPuckHitStrength(const MatchEvent* e) { // 41
    if (AI_IsEvenStrength())
        return;
    const int team = TeamOf(Read<std::int16_t>(e, offsetof(ShotEventRecord, shooter)));
    if (Allowed(0) < Allowed(1) && team == 0)
        Sound(kSoundCheerLow);
    else if (Allowed(1) < Allowed(0) && team == 1)
        Sound(kSoundCrowdBoo);
}

void OnInjury(const MatchEvent* e) { // 45
    const std::int32_t victim = Read<std::int32_t>(e, offsetof(InjuryEvent, victim));
    CrowdOh(0, 1000, 0);
    // The overlay naming the player needs both a stoppage and a victim from one of the teams,
    // since it takes a team and an index within it. Overlay 31 below is posted either way.
    if (Read<std::uint8_t>(e, offsetof(InjuryEvent, stopped)) && TeamOf(victim) >= 0)
        CUE_Post(CueInjuryOverlay{TeamOf(victim), victim % 20});
    if (TeamOf(victim) == 0)
        Sound(kSoundCrowdGroan);
    Overlay(31);
}

void OnInjuryEmotion(const MatchEvent* e) { // 45
    const std::int32_t victim = Read<std::int32_t>(e, offsetof(InjuryEvent, victim));
    Emotion(Skater::IsElite(SKATER_Get(victim)) ? 14 : 13, TeamOf(victim));
}

void OnInfraction(const MatchEvent* e) { // 47
    const std::int32_t offender = Arg(e, 0), reason = Arg(e, 1), flags = Arg(e, 2);
    // Reasons up to 20 cause no reaction here, and OnInfractionEmotion draws the same line.
    if (reason <= 20)
        return;
    StopChant();
    Overlay(11);
    const int team = TeamOf(offender);
    if (team == 1)
        Sound(kSoundCheerHigh);
    else if (flags && reason != 38 && reason != 39)
        Sound(kSoundCrowdBoo);
    // Comes on top of the choice above, so reason 33 against team 0 with its flag set plays the
    // boo and then a second sound, boo or groan at even odds.
    if (team == 0 && reason == 33)
        Sound(Draw() % 2 ? kSoundCrowdBoo : kSoundCrowdGroan);
}

void OnInfractionEmotion(const MatchEvent* e) { // 47
    if (Arg(e, 1) > 20)
        Emotion(15, TeamOf(Arg(e, 0)));
}

void OnStoppageCall(const MatchEvent* e) { // 48
    switch (Arg(e, 1)) {
    case 6:
        Overlay(8);
        Announce(1);
        break;
    case 7:
        Overlay(5);
        Announce(2);
        break;
    case 8:
        Overlay(9);
        break;
    case 10:
        if (!GAME_IsShootout())
            Overlay(6);
        break;
    case 14:
        Overlay(6);
        break;
    // The sound needs a player to be placed at, but the crowd reacts even when the first argument
    // names nobody.
    case 12:
    case 13:
        if (const Skater* s = SKATER_Get(Arg(e, 0)))
            SOUNDCUE_At(kSoundStoppageAtPlayer, s->position);
        CrowdOh(1, 1000, 0);
        break;
    case 15:
        Overlay(10);
        break;
    case 33:
        Overlay(7);
        break;
    default:
        break;
    }
}

void OnPenaltyCalled(const MatchEvent* e) { // 50
    Overlay(Arg(e, 0) == 33 ? 7 : 12);
}

// The payload is two bytes, a flag and the period. The flag matters twice: it forces the siren
// even when team 0 leads, and it adds the closing reactions further down.
void OnPeriodExpired(const MatchEvent* e) { // 53
    const bool flag = Read<std::uint8_t>(e, 0) != 0;
    LogPeriod(Read<std::uint8_t>(e, 1), 1);
    CUE_Post(CueHideOverlays{});
    StopChant();
    const std::int32_t s0 = Score(0), s1 = Score(1);
    // Team 0 leading with the flag clear gets the horn and a loud cheer. A tie, a deficit or a set
    // flag gets the siren, with a boo added when team 0 trails by four or more.
    if (flag || s1 >= s0) {
        Sound(kSoundPeriodSiren, {g_GameData.matchBytes[2]});
        if (s1 - s0 > 3)
            Sound(kSoundCrowdBoo);
    } else {
        Sound(kSoundGoalHorn, {g_GameData.matchBytes[3]});
        Sound(kSoundCheerHigh);
    }
    // With team 0 ahead 3-1 the siren above is followed by the cheer and mood 24. A tie brings
    // only the low cheer and leaves the mood unchanged.
    if (flag) {
        const std::int32_t lead = s0 - s1;
        if (lead > 1) {
            Sound(kSoundCheer);
            Mood(24);
        } else if (lead == 1) {
            Sound(kSoundCheerLow);
            Mood(24);
        } else if (lead < 0) {
            Mood(26);
        } else {
            Sound(kSoundCheerLow);
        }
    }
    Focus(2, 0);
}

void OnGameTied(const MatchEvent*) { // 54
    Sound(kSoundCheer);
}

void OnGameDecided(const MatchEvent*) { // 55
    StopChant();
    if (Score(1) < Score(0)) {
        Sound(kSoundHomeWin);
        Mood(28);
    } else {
        Mood(29);
        // Losing by one to three goals draws a groan, by four or more a boo.
        Sound(Score(1) - Score(0) < 4 ? kSoundCrowdGroan : kSoundCrowdBoo);
    }
}

void OnPostHit(const MatchEvent*) { // 59
    CrowdOh(1, 1000, 0);
    SOUNDCUE_At(kSoundPuckEvent59, SOUNDCUE_PuckPosition(),
                {SOUNDCUE_Impact(EVREACT_PuckMph(), '[')}, 200);
}

void OnBoxDoorOpen(const MatchEvent*) { // 60
    const float origin[3] = {0, 0, 0};
    SOUNDCUE_At(kSoundEvent60, origin);
}

void OnOffsideRaised(const MatchEvent*) { // 62
    Overlay(3);
}
void OnDelayedCleared(const MatchEvent*) { // 63, 65
    Overlay(13);
}
void OnIcingPending(const MatchEvent*) { // 64
    Overlay(4);
}

void OnFightStarted(const MatchEvent*) { // 67
    Mood(31);
    for (int channel = 1; channel <= 3; ++channel)
        CUE_Post(CueStreamStop{channel});
    Cue(15);
}

void OnFightResult(const MatchEvent* e) { // 69
    const std::int32_t result = Read<std::uint8_t>(e, offsetof(FightResultRecord, result));
    if (result == 1)
        Sound(kSoundCheerLow);
    else if (result == 3)
        Sound(kSoundCrowdBoo);
}

// Result 2 raises the code for team 0 and result 3 for team 1. Result 1 raises none, though
// OnFightResult plays a cheer for it.
void OnFightResultEmotion(const MatchEvent* e) { // 69
    const std::int32_t result = Read<std::uint8_t>(e, offsetof(FightResultRecord, result));
    if (result == 2 || result == 3)
        Emotion(16, result == 2 ? 0 : 1);
}

void BooOrCheerOverlayValue(const MatchEvent* e) { // 71
    if (Arg(e, 1) >= 20)
        Sound(Draw() % 2 ? kSoundCrowdBoo : kSoundCrowdGroan);
    else
        Sound(kSoundCheer);
}

void OnSecond(const MatchEvent* e) { // 81
    if (!GAME_IsPlayLive() || MATCH().shootoutstarted)
        return;
    const std::int32_t period = Arg(e, 0), seconds = Arg(e, 1);
    // After period 1, or at uneven strength, the beep sounds on each second from 10 to 1.
    // Otherwise it sounds on every fourth second from 40 down to 4, ten beeps in all.
    if (period > 1 || !AI_IsEvenStrength()) {
        if (seconds >= 1 && seconds <= 10)
            Sound(kSoundCountdownBeep);
    } else if (seconds >= 4 && seconds <= 40 && seconds % 4 == 0) {
        Sound(kSoundCountdownBeep);
    }
}

// Counts how many calls in a row find the puck in the same zone and reacts to long stays. The
// middle zone is counted too but matches neither reaction.
void OnZoneWatch(const MatchEvent*) { // 82
    const float z = SOUNDCUE_PuckPosition()[2];
    const std::int32_t zone = z > RINK_BLUELINE ? 1 : z < -RINK_BLUELINE ? -1 : 0;
    // The call that notices a new zone only resets the count, so the stay is measured from the
    // next call on.
    if (zone != s_state.zone) {
        s_state.zone = zone;
        s_state.zonecalls = 0;
        return;
    }
    const std::int32_t n = s_state.zonecalls;
    // Puts the end team 0 attacks on the same scale as zone, so that -attacked is the end it
    // defends.
    const std::int32_t attacked = AttackDirection(0) ? 1 : -1;
    const tPuck* puck = PUCK_Get();
    const bool team0carries = puck && TeamOf(puck->owner) == 0;
    // Tested at counts 60, 90, 120 and so on while team 0 has the puck in its attacking end. Even
    // then the cheer comes one time in 30, and the spoken line has a draw of its own.
    if (n >= 60 && n % 30 == 0 && team0carries && zone == attacked) {
        if (Draw() % 30 == 0)
            Sound(kSoundZoneCheer);
        if (Draw() % 134 == 0)
            PBP_AnnounceRuleEvent(0x8000, 0);
    }
    // At counts 90, 180 and so on with the puck in team 0's own end the boo is certain, whoever
    // has the puck; only the spoken line is left to chance.
    if (n >= 90 && n % 90 == 0 && zone == -attacked) {
        Sound(kSoundCrowdBoo);
        if (Draw() % 135 == 0)
            PBP_AnnounceRuleEvent(0x8004, 0);
    }
    ++s_state.zonecalls;
}

void ShowLineEnergy(const MatchEvent* e) { // 83
    if (MATCH().clockstopped)
        return;
    // The warning says the line is tired: only in the second its energy fell
    // through three quarters, a half or a fifth (codes 0 and 4096 mark none),
    // else a fresh line was called tired every second and the warning pushed
    // the score box off.
    for (int side = 0; side < 2; ++side) {
        // The block holds one 32-bit code per side, side 1's right after side 0's. The codes are
        // parts of 4096: 3072 is 0.75, 2048 is 0.5 and 819 is about 0.2.
        const std::int32_t code =
            Read<std::int32_t>(e, offsetof(SecondStatusBlock, energyCode) + 4 * side);
        if (LineChangeMode(side) == 1 && (code == 3072 || code == 2048 || code == 819))
            Overlay(14 + side, code);
    }
}

// Chooses the music for a stoppage. Later choices overwrite earlier ones: the default 18, then the
// reason's cue, then the closing-minutes cue.
void OnStoppageState(const MatchEvent* e) { // 86
    const std::int32_t reason = Arg(e, 0);
    // A missing payload reads as -1 and stops here as well.
    if (reason == -1 || GAMEFLOW_CheckPeriodEnd(1) == 0)
        return;
    // Reason 9 has its own rule and returns, so it never reaches the choices below: cue 17 plays
    // only if no story is being presented and the rule player is on team 1.
    if (reason == 9) {
        const bool presenting = MATCH_Story().Presenting();
        if (!presenting && TeamOf(GAME_GetRulePlayer()) == 1)
            Cue(17);
        return;
    }
    // Reason 3 hands over to another event instead of music every time, and any other reason does
    // so one time in 20.
    if (reason == 3 || Draw() % 20 == 0) {
        ZRVBC_BroadcastEvent(EV_STOPPAGE_REACTION);
        return;
    }
    std::int32_t cue = 18;
    if (reason == 10) {
        cue = 35;
    } else if (reason == 20) {
        cue = 15;
    } else if (reason >= 21 && reason <= 37 && Draw() % 10 >= 7) {
        std::int32_t penalised[2] = {0, 0};
        for (int h = 0; h < 40; ++h)
            if (SKATER_Get(h)->penaltycount > 0)
                ++penalised[h / 20];
        cue = penalised[1] < penalised[0] ? 30 : penalised[1] > penalised[0] ? 28 : 18;
    }
    const MatchState& m = MATCH();
    // Replaces the cue chosen so far when team 0 leads late in period 2. With 70 seconds left,
    // modes 5 to 8 get 34 unless the game type is 2; otherwise the earlier cue stands until under
    // 60 seconds, when it becomes 41.
    if (m.period == 2 && Score(1) < Score(0)) {
        const std::int32_t mode = g_GameData.gameMode;
        if (m.secondsleft < 90 && g_GameData.gameType != 2 && mode >= 5 && mode <= 8)
            cue = 34;
        else if (m.secondsleft < 60)
            cue = 41;
    }
    Cue(cue);
}

void OnPlayLive(const MatchEvent*) { // 87
    CUE_Post(CueMusicFade{500});
}

void OnCheck(const MatchEvent* e) { // 90
    const std::int32_t period = 15 * CGameTimer::kUnitsPerTick;
    // Lets one check sound through per 15 ticks. The checked flag is needed because lastcheck
    // starts at 0, which would otherwise silence checks in the first 15 ticks. A check dropped
    // here does not move lastcheck, so a run of hits cannot keep the sound silent.
    if (s_state.checked && e->time - s_state.lastcheck < period)
        return;
    s_state.checked = 1;
    s_state.lastcheck = e->time;
    const std::int32_t kind = Read<std::uint8_t>(e, offsetof(HitRecord, type));
    // Kinds 7 to 20 and those above 34 match no range below and keep this sound.
    std::int32_t sound = kSoundCheck;
    if (kind <= 1)
        sound = kSoundCheckLight;
    else if (kind <= 6)
        sound = kSoundContact;
    else if (kind >= 21 && kind <= 24)
        sound = kSoundCheckKind21;
    else if (kind >= 25 && kind <= 27)
        sound = SOUNDCUE_PUCK77;
    else if (kind >= 28 && kind <= 30)
        sound = kSoundCheckKind28;
    else if (kind >= 31 && kind <= 34)
        sound = kSoundCheckKind31;
    float at[3];
    ReadPosition(e, offsetof(HitRecord, position), at);
    SOUNDCUE_At(sound, at, {SOUNDCUE_Impact(EVREACT_PuckMph(), sound)});
    if (TeamOf(Read<std::int32_t>(e, offsetof(HitRecord, hitter))) != 1)
        Sound(kSoundCheerHigh);
}

// Runs for the same event as OnCheck but without its spacing, so every hit gets a crowd reaction
// and an emotion code.
void OnHit(const MatchEvent* e) { // 90
    struct Level {
        std::int32_t level, emotion, flag;
    };
    // Indexed by hit type 0 to 7. Higher types must not reach the table and get level 0 with
    // emotion 9.
    static const Level kLevels[] = {{100, 8, 0},  {100, 8, 0},  {400, 9, 0},  {400, 9, 0},
                                    {800, 11, 0}, {900, 12, 0}, {900, 12, 0}, {600, 11, 4}};
    const std::int32_t type = Read<std::uint8_t>(e, offsetof(HitRecord, type));
    const Level l = type <= 7 ? kLevels[type] : Level{0, 9, 0};
    const std::int32_t hitter = Read<std::int32_t>(e, offsetof(HitRecord, hitter));
    std::int32_t pan = 0, volume = 0;
    // When the hitter has no skater, pan stays 0 and the sound is still posted.
    if (const Skater* s = SKATER_Get(hitter))
        SOUNDCUE_Pan(s->position, &pan, &volume);
    Sound(kSoundHit, {l.level, pan, l.flag});
    // The crowd follows the player who was hit. Type 4 on a team 1 player has level 800 and draws
    // the loud cheer, type 2 with level 400 the plain one. Anyone else being hit draws a gasp,
    // while the emotion goes to the hitter's team.
    if (TeamOf(Read<std::int32_t>(e, offsetof(HitRecord, hit))) == 1)
        Sound(l.level > 400 ? kSoundCheerHigh : kSoundCheer);
    else
        CrowdOh(l.level > 500 ? 1 : 0, l.level, 0);
    Emotion(l.emotion, TeamOf(hitter));
}

void OnPuckOffBoards(const MatchEvent*) { // 93
    const float height = SOUNDCUE_PuckPosition()[1];
    const std::int32_t mph = EVREACT_PuckMph();
    // A puck above 168 uses the high sound. The low sound's second argument marks a puck below 44,
    // so heights from 44 to 168 pass 0.
    if (height > 168)
        Sound(kSoundPuckHigh, {SOUNDCUE_Impact(mph, '_')});
    else
        Sound(kSoundPuckLow, {SOUNDCUE_Impact(mph, '`'), height < 44 ? 1 : 0});
}

void OhAtNearMiss(const MatchEvent* e) { // 95
    if (Arg(e, 1) > 0)
        return;
    CrowdOh(EVREACT_PuckMph() > 22 ? 1 : 0, Draw() % 1000, 25);
}

// The per-minute update: late in a game a trailing side's extra-attacker
// flag (and its players' property 2) changes on the clock, not only at a
// stoppage.
void OnMinute(const MatchEvent*) { // 96
    GAMEFLOW_UpdateExtraAttacker();
}

void OnLoosePuckBounce(const MatchEvent*) { // 97
    SOUNDCUE_At(kSoundPuckEvent97, SOUNDCUE_PuckPosition(),
                {SOUNDCUE_Impact(EVREACT_PuckMph(), '^')});
}

void OnPuckInNetMesh(const MatchEvent*) { // 98
    const std::int32_t mph = EVREACT_PuckMph();
    // Below 5 mph the puck makes no sound.
    if (mph >= 5)
        SOUNDCUE_At(kSoundPuckMoving, SOUNDCUE_PuckPosition(), {SOUNDCUE_Impact(mph, ']')});
}

void OnBenchDoor(const MatchEvent* e) { // 99
    Sound(kSoundEvent99, {Arg(e, 0)});
}

void OnStoryPermitted(const MatchEvent*) { // 100
    CUE_Post(CueAudio{AudioCall::Reset});
    Sound(kSoundStoryStart);
    EVPost(42, nullptr, 12, 0, 0);
}

// Handlers of one event stand in the order they are meant to run: OnGoalCount must stay ahead of
// OnGoal, whose moods, crowd level and sounds assume the new score.
const ReactionSubscription kReactions[] = {
    {EV_FACEOFF_COMPLETE, OnFaceoffComplete},
    {EV_DRAW_WON, OnDrawWon},
    {EV_SHOT_SAVED, OnShotSaved},
    {EV_SHOT_SAVED, OnShotSavedStatistics},
    {EV_GOAL, OnGoalCount},
    {EV_GOAL, OnGoal},
    {EV_STOPPAGE_SUMMARY, OnStoppageSummary},
    {EV_LINE_CHANGE, OnLineChange},
    {EV_PASS_RECEIVED, OnImpact29},
    {EV_PERIOD_FACEOFF, OnPeriodFaceoff},
    {EV_PERIOD_FACEOFF, OnPeriodFaceoffEmotion},
    {EV_PLAYER_SOUND, OnPlayerSound34},
    {EV_ICING_TOUCH, OnIcingTouch},
    {EV_EVENT36, PlaySound32},
    {EV_EVENT37, CrowdOhOrCheer},
    {EV_CHANT, OnChant},
    {EV_EVENT40, OnShotBlocked},
    {EV_PUCK_HIT, PuckImpact},
    {EV_PUCK_HIT, OnPuckHitStrength},
    {EV_PUCK_IMPACT, PuckImpact},
    {EV_INJURY, OnInjury},
    {EV_INJURY, OnInjuryEmotion},
    {EV_INFRACTION, OnInfraction},
    {EV_INFRACTION, OnInfractionEmotion},
    {EV_STOPPAGE_CALL, OnStoppageCall},
    {EV_PENALTY_CALLED, OnPenaltyCalled},
    {EV_PERIOD_END, OnPeriodExpired},
    {EV_GAME_TIED, OnGameTied},
    {EV_GAME_DECIDED, OnGameDecided},
    {EV_PUCK_CONTACT, PuckImpact},
    {EV_EVENT59, OnPostHit},
    {EV_BOX_DOOR_OPEN, OnBoxDoorOpen},
    {EV_OFFSIDE_RAISED, OnOffsideRaised},
    {EV_OFFSIDE_CLEARED, OnDelayedCleared},
    {EV_ICING_PENDING, OnIcingPending},
    {EV_ICING_CLEARED, OnDelayedCleared},
    {EV_FIGHT_STARTED, OnFightStarted},
    {EV_FIGHT_RESULT, OnFightResult},
    {EV_FIGHT_RESULT, OnFightResultEmotion},
    {EV_EVENT71, BooOrCheerOverlayValue},
    {EV_SECOND, OnSecond},
    {EV_ZONE_WATCH, OnZoneWatch},
    {EV_EVENT83, ShowLineEnergy},
    {EV_STOPPAGE_STATE, OnStoppageState},
    {EV_PLAY_LIVE, OnPlayLive},
    {EV_SAVE, OnSave},
    {EV_HIT, OnCheck},
    {EV_HIT, OnHit},
    {EV_EVENT93, OnPuckOffBoards},
    {EV_EVENT95, OhAtNearMiss},
    {EV_MINUTE, OnMinute},
    {EV_EVENT97, OnLoosePuckBounce},
    {EV_EVENT98, OnPuckInNetMesh},
    {EV_BENCH_DOOR, OnBenchDoor},
    {EV_STORY_PERMITTED, OnStoryPermitted},
};
} // namespace

// The seed has to be stored after the assignment, which would wipe it.
void EVREACT_Reset() {
    s_state = ReactionState();
    s_state.random = g_GameData.seed;
}

// The count comes from the table's size, so a new row needs no change here. The caller gets a
// pointer to the table itself, which lasts for the whole run.
const ReactionSubscription* EVREACT_Subscriptions(std::int32_t* count) {
    *count = static_cast<std::int32_t>(sizeof kReactions / sizeof kReactions[0]);
    return kReactions;
}

// Runs once: it removes itself whether or not it spoke. If stream 1 or 2 is playing, the
// announcement is dropped, not put off.
std::int32_t EVREACT_RuleAnnounceTask(std::int32_t, std::int32_t) {
    const bool busy = P().StreamPlaying(1) || P().StreamPlaying(2);
    if (!busy)
        PBP_RuleSpeech(0x8008, s_state.announcevalue);
    SYNCTASK_remove(EVREACT_RuleAnnounceTask);
    return 0;
}

void PBP_RuleSpeech(std::int32_t line, std::int32_t value) {
    const std::int32_t n = line - 0x8000;
    if (n < 0 || n > 8)
        return;
    // Lines 1, 3, 5, 6 and 8 speak a value.
    const bool hasvalue = n == 1 || n == 3 || n == 5 || n == 6 || n == 8;
    CUE_Post(
        CueSpeech{static_cast<std::int32_t>(SPEECH_makeid(4, 4, static_cast<std::uint32_t>(line))),
                  hasvalue ? 1 : 0, hasvalue ? value : 0});
}

void PBP_AnnounceRuleEvent(std::int32_t line, std::int32_t value) {
    // Once play is stopped only the penalty call and its value are announced.
    if (GAME_IsStoppageFlagSet() && line != 0x8005 && line != 0x8008)
        return;
    PBP_RuleSpeech(line, value);
}

// Gives out the live state, not a copy, so writing through the pointer changes what the handlers
// do next.
ReactionState* EVREACT_State() {
    return &s_state;
}

// Checks a state against the limits the handlers keep and returns the text of the first one
// broken, or null when all hold.
const char* EVREACT_StateFault(const ReactionState& state) {
    if (state.chanting > 1 || state.checked > 1)
        return "a reaction flag that is neither 0 nor 1";
    if (state.zone < -1 || state.zone > 1)
        return "a puck zone other than -1, 0 or 1";
    // The longest chant is 10 + 4 = 14 seconds, so 15 is refused. Zero has to pass because it is
    // the length before any chant has started.
    if (state.chantlength < 0 || state.chantlength >= kChantSeconds + kChantSpread)
        return "a chant length no chant has";
    // Times and counts only grow from 0: negative ones would overflow the
    // differences taken from them.
    if (state.zonecalls < 0 || state.chantstart < 0 || state.lastcheck < 0)
        return "a negative count or time";
    return nullptr;
}
