/*
 * Turns story cue numbers into commentary. The engine's callback reaches STORY_DispatchCue, which
 * either queues a speech line built from the event record or fills a mark in PBP_StoryMarks,
 * usually with a key taken from that record. Separate entry points speak the period introduction,
 * the replay lines and the shoot-out attempts. In a record, Word takes an index of 32-bit words
 * while Byte and Short take byte offsets, so Word(13) starts at byte 52. Many speech arguments are
 * single-bit codes looked up from tables, with 0 where nothing matched.
 */
#include "cmn/storyteller2/storycues.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/storymarks.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/settings.h"
#include "cmn/storyteller2/storyhooks.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/speech.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

CStoryteller& S() {
    return CStoryteller::Get();
}

// The count is taken from the list, so it cannot drift from the values passed. The list's storage
// ends with the calling statement, so the pointer handed over is good only until then.
void Queue(std::int32_t line, std::initializer_list<std::int32_t> args) {
    PBP_QueueSpeech(line, std::int32_t(args.size()), args.begin());
}

// The subject's player handle, -1 for a team or the game.
std::int32_t PlayerOf(std::int32_t subject) {
    const auto& subjects = S().engine.subjects;
    return subject >= 0 && subject < std::int32_t(subjects.size())
               ? subjects[std::size_t(subject)].handle
               : -1;
}

// Both values have to match; SayMilestone stays silent otherwise.
bool LeagueGame() {
    return g_GameData.gameType == 1 && g_GameData.gameMode == 4;
}

std::int32_t HS(std::int32_t handle) {
    return PBP_GetHandleSpeechId(handle);
}
std::int32_t GS(std::int32_t side) {
    return PBP_GetTeamSpeechId(side);
}

// Speaks only for a subject that resolves to a player whose own coach has a goalie in net. Cue 21
// gives code 1 and cue 22 gives code 8.
void SayGoalieLine45(std::int32_t subject, std::int32_t cue) {
    const Skater* p = SKATER_Get(PlayerOf(subject));
    if (!p || !p->ownCoach || !p->ownCoach->goalieInNet)
        return;
    Queue(45, {0, 0, 0, cue == 21 ? 1 : 8, 0, PBP_GetActorSpeechId(p->handle), 0});
    PBP_PlayNewestNow();
}

// Bit 0 of the record's first word decides whether the line is spoken at all. Word 3 is a side,
// and the team after it is the opposite one. The time is stamped only when the line was really
// queued.
void SayLine30(const StoryEventRecord& r) {
    if (!(r.Word(0) & 1))
        return;
    const std::int32_t s = r.Word(3);
    Queue(30, {PBP_GetPlayContext(), GS(s), GS(s == 0 ? 1 : 0), HS(r.Byte(32)), HS(r.Word(4)), 1});
    PBP_Memory().storyLineTime = TIMER_getcount();
}

// The sound goes by the side in byte 0: event 36 for side 1, event 166 for anything else. Cue 25
// gives code 1, cue 29 gives 2, and cues 30 and 31 share 4.
void SayLine222(const StoryEventRecord& r, std::int32_t cue) {
    const std::int32_t arg = 0;
    AUDIO_PlaySoundEvent(r.Byte(0) == 1 ? 36 : 166, 1, &arg);
    Queue(222, {cue == 25 ? 1 : cue == 29 ? 2 : 4, HS(r.Byte(1)), 0});
    PBP_StartNextSpeech();
}

// One line per player handle, whichever statistic it is about: a player told of a goal milestone
// is not told of an assist one while the flag stands. Handles from 40 up are refused before the
// flag array is indexed.
void SayMilestone(std::int32_t subject, std::int32_t cue) {
    const std::int32_t handle = PlayerOf(subject);
    if (handle < 0 || handle >= 40 || S().milestonetold[handle])
        return;
    // Cues 32 and 34 ask for assists (1), 35 and 38 for goals (0), 40 and 42 for points (2), the
    // same numbering STORY_MilestoneBit uses.
    const std::int32_t statistic = cue == 32 || cue == 34 ? 1 : cue == 35 || cue == 38 ? 0 : 2;
    const StoryMilestone m = STORY_MilestoneDistance(handle, statistic);
    if (m.distance != 1 && m.distance != 2)
        return;
    std::int32_t goal, assist, point;
    STORY_MilestoneBit(statistic, m.entry, &goal, &assist, &point);
    // The line waits until fewer than 1170 seconds are left. Returning here leaves milestonetold
    // clear, so a later cue for the same player can still speak.
    if (CLOCK_GetSecondsLeft() >= 1170 || !LeagueGame())
        return;
    // The distance code runs opposite to the distance: one away is sent as 2, two away as 1.
    Queue(219, {m.distance == 1 ? 2 : 1, assist, goal, point, PBP_GetActorSpeechId(handle),
                PBP_GetPlayContext()});
    S().milestonetold[handle] = 1;
    PBP_StartNextSpeech();
}

// Bytes 96 and 97 hold the statistic and the milestone entry, and the three resulting bits land in
// kind (goal), value1 (assist) and value2 (point). Statistic 2 with entry 15, the first point
// milestone, yields value2 1; that one is cleared and its key becomes -1 instead of the event's.
void MarkA(const StoryEventRecord& r) {
    PbpStoryMarks& m = PBP_StoryMarks();
    m.a.key = r.Word(13);
    m.a.player = r.Word(23);
    m.a.kind = m.a.value1 = m.a.value2 = 0;
    STORY_MilestoneBit(r.Byte(96), r.Byte(97), &m.a.kind, &m.a.value1, &m.a.value2);
    if (m.a.value2 == 1) {
        m.a.value2 = 0;
        m.a.key = -1;
    }
}

void MarkSaveMilestone(const StoryEventRecord& r, std::int32_t shooter) {
    PbpStoryMarks& m = PBP_StoryMarks();
    const StoryMilestone d = STORY_MilestoneDistance(shooter, 0);
    m.save1.key = r.Word(4);
    if (d.distance == 1)
        m.save1.distance = 2;
    else if (d.distance == 2)
        m.save1.distance = 1;
    // Starts at 0 because a negative entry skips the lookup, and the goal bit is stored either
    // way.
    std::int32_t goal = 0, assist, point;
    if (d.entry >= 0)
        STORY_MilestoneBit(0, d.entry, &goal, &assist, &point);
    m.save1.goalbit = goal;
}

// PBP_SayStoredLine207 takes no arguments, so the six words must be in the marks before it is
// called. The second word comes from the subject's current state in story 3: state 23 gives 2,
// state 24 gives 16, any other 0.
void StoreLine207(const StoryCueContext& c, const StoryEventRecord& r) {
    PbpStoryMarks& m = PBP_StoryMarks();
    const std::int32_t form = S().engine.GetStoryState(c.subject, 3);
    const std::int32_t words[6] = {STORY_StateCode(c.state),
                                   form == 23   ? 2
                                   : form == 24 ? 16
                                                : 0,
                                   HS(r.Byte(1)),
                                   HS(r.Byte(2)),
                                   GS(r.Byte(0)),
                                   PBP_GetPlayContext()};
    for (int i = 0; i < 6; ++i)
        m.line207[i] = words[i];
    PBP_SayStoredLine207();
}

// Accepts cues 70 to 85 only, because the cue indexes the sixteen-entry table directly; the
// dispatcher checks the range. Cues 75 and 85 share the value 128.
void MarkB(const StoryEventRecord& r, std::int32_t cue) {
    static constexpr std::int32_t kKinds[16] = {1,    8,    2,   64,   4,     128,  512, 32,
                                                1024, 4096, 256, 8192, 16384, 2048, 16,  128};
    PbpStoryMarks& m = PBP_StoryMarks();
    m.b.key = r.Word(13);
    m.b.kind = kKinds[cue - 70];
    m.b.value = 4;
    // The value stays 4 except late in period value 2: with 45 seconds left it is 2, with 200 left
    // it is 1, and at exactly 300 it is still 4.
    if (CLOCK_GetPeriod() == 2) {
        const std::int32_t left = CLOCK_GetSecondsLeft();
        if (left < 60)
            m.b.value = 2;
        else if (left < 300)
            m.b.value = 1;
    }
}

// Speaks only in storyteller phase 2, the one phase in which SayShootoutMiss keeps quiet.
void SayShootoutGoal(const StoryEventRecord& r) {
    if (S().phase != 2)
        return;
    const std::int32_t s = r.Byte(19) & 1;
    const Coach* own = COACH_Get(s);
    const Coach* other = COACH_Get(1 - s);
    if (!own || !other)
        return;
    // One is added to the lead taken from the coaches' counts. The division truncates towards
    // zero, so a count of 11 at byte 34 still gives left 0, and left turns negative only from 12
    // on.
    const std::int32_t d = own->shootoutgoals - other->shootoutgoals + 1;
    const std::int32_t left = (10 - r.Short(34)) / 2;
    std::int32_t code;
    // With left at 0 or more, the order of the tests matters. Counts of 3 and 1 with 6 at byte 34
    // give d 3 and left 2, hence code 4. When d and left are both 0, the second test catches it
    // and gives 2, not the 1 of a level score.
    if (left < 0)
        code = s == 0 ? 8 : d == 1 ? 4 : 2;
    else
        code = d > left ? 4 : -d == left ? 2 : d != 0 ? 8 : 1;
    Queue(226, {0, code, HS(r.Word(22)), 0});
}

// A shoot-out attempt missed (cue 88): the shooting team's standing and the
// attempts left to each side, against the other team's goalie.
void SayShootoutMiss() {
    const std::int32_t phase = S().phase;
    if (phase == 2)
        return;
    const MatchState& match = MATCH();
    const int t = match.shootingside & 1;
    const Coach* own = COACH_Get(t);
    const Coach* other = COACH_Get(1 - t);
    const std::int32_t g =
        (own ? own->shootoutgoals & 0xFF : 0) - (other ? other->shootoutgoals & 0xFF : 0);
    const std::int32_t n = match.attempts;
    // Attempts still to come for side 0 and side 1, which shoot alternately with side 0 first. At
    // 8 attempts side 0 has none left and side 1 has one; at 9 neither has any. The clamp keeps
    // higher counts at 0.
    const std::int32_t left[2] = {std::max(0, (9 - n) / 2), std::max(0, (10 - n) / 2)};
    // Stays 0 in a phase other than 0 or 1. The codes of the two phases do not overlap. In phase
    // 1, a team one goal behind with an attempt left gives 16; with none left it gives 128.
    std::int32_t code = 0;
    if (phase == 0)
        code = g == -1 ? (left[t] > 0 ? 1 : 2) : g == 0 ? (left[1 - t] == 0 ? 4 : 8) : 8;
    else if (phase == 1)
        code = g == -1  ? (left[t] >= 1 ? 16 : 128)
               : g == 0 ? (left[t] == 1 ? 64 : 128)
               : g > 0  ? (left[1 - t] == 0 ? 32 : 128)
                        : 128;
    const Skater* goalie = other ? other->goalieInNet : nullptr;
    Queue(226, {code, 0, HS(goalie ? goalie->handle : -1), 0});
}

} // namespace

// Gives each listed state a bit of its own; state 90, for instance, becomes 32. The numbers follow
// no order, hence the search, and an unlisted state gives 0.
std::int32_t STORY_StateCode(std::int32_t state) {
    static constexpr std::int32_t kCodes[][2] = {
        {94, 1},    {93, 2},   {98, 4},   {95, 8},    {97, 16},    {90, 32},   {58, 64},
        {101, 128}, {91, 256}, {99, 512}, {88, 1024}, {102, 2048}, {89, 4096}, {103, 8192}};
    for (const auto& c : kCodes)
        if (c[0] == state)
            return c[1];
    return 0;
}

// The bit number is the code itself, so code 3 gives 8 and bit 0 is never produced. Codes outside
// 1 to 7 give 0.
std::int32_t STORY_KindBit(std::int32_t code) {
    return code >= 1 && code <= 7 ? 1 << code : 0;
}

void STORY_MilestoneBit(std::int32_t statistic, std::int32_t entry, std::int32_t* goal,
                        std::int32_t* assist, std::int32_t* point) {
    *goal = *assist = *point = 0;
    if (g_GameData.gameType != 1 && g_GameData.gameMode != 4)
        return;
    // The entries share one numbering across the statistics: 0 to 8 goals, 9 to 14 assists, 15 to
    // 19 points. Only the goal bits need a table, as the first three are out of order. Assist
    // entry 11 gives 1 << 2, that is 4. An entry outside its statistic's range leaves all three
    // outputs at 0.
    static constexpr std::int32_t kGoalBits[9] = {2, 4, 1, 8, 16, 32, 64, 128, 256};
    if (statistic == 0 && entry >= 0 && entry <= 8)
        *goal = kGoalBits[entry];
    else if (statistic == 1 && entry >= 9 && entry <= 14)
        *assist = 1 << (entry - 9);
    else if (statistic == 2 && entry >= 15 && entry <= 19)
        *point = 1 << (entry - 15);
}

// The context starts with the subject while the callback starts with the story id. All the values
// have the same type, so a swapped order would still compile.
void STORY_CueCallback(std::int32_t storyid, std::int32_t state, std::int32_t subject,
                       std::int32_t cue, const StoryEventRecord* record) {
    STORY_DispatchCue(StoryCueContext{subject, storyid, state}, cue, record);
}

void STORY_DispatchCue(const StoryCueContext& c, std::int32_t cue, const StoryEventRecord* record) {
    // Stands in for a null record so that the cases can read r without testing it. It has to live
    // as long as the switch, because r may refer to it.
    const StoryEventRecord empty;
    const StoryEventRecord& r = record ? *record : empty;
    PbpStoryMarks& m = PBP_StoryMarks();
    switch (cue) {
    case 12:
    case 13:
    case 14:
    case 15: {
        static constexpr std::int32_t kCodes[4] = {4, 1, 8, 2};
        m.shot = {r.Short(2), kCodes[cue - 12]};
        break;
    }
    case 16:
        m.c = {r.Word(13), 2};
        break;
    case 17:
    case 18:
        m.save2 = {r.Word(4), cue == 17 ? 1 : 4};
        break;
    case 19:
    case 20:
        m.save3 = {r.Word(4), cue == 19 ? 1 : 2};
        break;
    case 21:
    case 22:
        SayGoalieLine45(c.subject, cue);
        break;
    case 23:
        // Kinds 1 and 2 leave the previous mark untouched. Any other kind replaces it, even one
        // for which STORY_KindBit gives 0.
        if (r.Byte(21) != 1 && r.Byte(21) != 2)
            m.e = {r.Word(13), STORY_KindBit(r.Byte(21))};
        break;
    case 24:
        SayLine30(r);
        break;
    case 25:
    case 29:
    case 30:
    case 31:
        SayLine222(r, cue);
        break;
    case 26:
    case 27:
    case 28:
        Queue(223, {cue == 26 ? 1 : cue == 27 ? 2 : 4});
        PBP_StartNextSpeech();
        break;
    case 32:
    case 34:
    case 35:
    case 38:
    case 40:
    case 42:
        SayMilestone(c.subject, cue);
        break;
    case 33:
    case 37:
    case 41:
        MarkA(r);
        break;
    case 36:
    case 39:
        MarkSaveMilestone(r, PlayerOf(c.subject));
        break;
    case 45:
        m.fight = {r.Word(2), c.state == 77 ? 8 : 128};
        break;
    case 50:
    case 51:
    case 52:
    case 53:
    case 55:
    case 56:
    case 58:
    case 59:
    case 60:
    case 62:
    case 63:
        StoreLine207(c, r);
        break;
    case 54:
    case 57:
    case 61:
        m.d = {r.Word(13), cue == 54 ? 4096 : cue == 57 ? 256 : 8};
        break;
    case 64:
    case 65:
        PBP_SayStoryLine7(r.data, r.length);
        break;
    case 68:
        PBP_SayPeriodSummary();
        break;
    case 69:
        PBP_SayGameSummary();
        break;
    case 87:
        SayShootoutGoal(r);
        break;
    case 88:
        SayShootoutMiss();
        break;
    default:
        // Keeps MarkB's table index within 0 to 15. Other unlisted cues do nothing.
        if (cue >= 70 && cue <= 85)
            MarkB(r, cue);
        break;
    }
}

void STORY_OnReplayStart(const StoryCue& cue) {
    if (cue.params.value == 1)
        PBP_SayPenaltySummary();
}

// The type decides how the bytes are read: 0 a goal, 1 a save, 3 an infraction, 5 an injury. For a
// save, the latest goal is copied out as well and passed along with the shooter.
void STORY_OnGoalReplay(std::int32_t type, const std::uint8_t* record, std::int32_t length) {
    const StoryEventRecord r = StoryEventRecord::Of(record, length);
    switch (type) {
    case 0:
        STORY_SayGoalReplay(record, length);
        break;
    case 1: {
        GoalRecord latest;
        std::memcpy(&latest, EVENT_GetLast22(), sizeof latest);
        PBP_SayLine167(r.Byte(offsetof(SaveEvent, shooter)), latest);
        break;
    }
    case 3:
        PBP_SayPenaltyKind(r.Word(offsetof(InfractionRecord, reason) / 4));
        break;
    case 5:
        PBP_SayStoryLine202(r.Word(offsetof(InjuryEvent, victim) / 4));
        break;
    default:
        break;
    }
}

// Builds one flag word from single bytes of a 100-byte goal record. Bytes 6 and 7 assign rather
// than add, so they wipe the bits set before them, while the tests after them add again. Byte 27
// at 2 with byte 11 set gives 256 + 16 = 272; with byte 6 also set it becomes 32, and byte 9 then
// makes it 160.
void STORY_SayGoalReplay(const std::uint8_t* record, std::int32_t length) {
    if (length != 100 || !record || !pbp::Colour())
        return;
    const StoryEventRecord r = StoryEventRecord::Of(record, length);
    const bool live = !GAME_IsShootout() && !CLOCK_IsStopped();
    static constexpr std::int32_t kKinds[5] = {0, 512, 256, 1024, 8};
    std::int32_t f1 = r.Byte(27) <= 4 ? kKinds[r.Byte(27)] : 0;
    if (r.Byte(11))
        f1 |= 0x10;
    if (r.Byte(14) && !GAME_IsShootout())
        f1 |= 0x800;
    if (r.Byte(6))
        f1 = 32;
    else if (r.Byte(7))
        f1 = 0x1000;
    if (r.Byte(8) && live)
        f1 |= 0x8000;
    if (live && r.SignedByte(30) > 0)
        f1 |= 0x400000;
    else if (live && r.SignedByte(30) < 0)
        f1 |= 0x4000000;
    if (r.Byte(9))
        f1 |= 0x80;
    const PbpMemory& memory = PBP_Memory();
    Queue(164, {f1, 0, 0, memory.goal.owngoal ? 1 : 2, memory.goal.zero18 ? 1 : 2});
    PBP_PlayNewestNow();
}

// The attempt count's parity gives the side to shoot. The first ten attempts have a bit each;
// after that, even counts use 1024 and odd ones 2048. At 12 attempts and 3-3 the codes are 1024
// and 2, with goal bits 8 and 8. Goal counts above 5 give 0.
void STORY_SayShootoutAttempt() {
    const MatchState& match = MATCH();
    const std::int32_t n = match.attempts;
    const std::int32_t s = n % 2;
    const Coach* c0 = COACH_Get(0);
    const Coach* c1 = COACH_Get(1);
    const std::int32_t g0 = c0 ? c0->shootoutgoals & 0xFF : 0;
    const std::int32_t g1 = c1 ? c1->shootoutgoals & 0xFF : 0;
    const std::int32_t a1 = n <= 9 ? 1 << n : (n & 1) ? 2048 : 1024;
    const std::int32_t a2 = n > 10 && n % 2 == 0 ? (g0 == g1 ? 2 : 1) : 0;
    Queue(225, {a1, a2, g0 <= 5 ? 1 << g0 : 0, g1 <= 5 ? 1 << g1 : 0, -1, GS(s), 0});
    PBP_StartNextSpeech();
}

void STORY_SayPeriodIntro() {
    if (!pbp::Colour() || (g_GameData.optionWord & 3) == 0)
        return;
    // The series so far, from the season values the league wrote into the
    // active executor's context (0 without one).
    const CGameExecutorManager* m = GAMEEXEC_GetManager();
    const CGameExecutor* e = m ? m->GetActiveExecutor() : nullptr;
    const CLeagueContext* context = e ? &e->GetContext() : nullptr;
    const auto stat = [context](int side, int code) {
        return context ? context->GetTeamContext(side, code) : 0;
    };
    const std::int32_t a = stat(0, 11), b = stat(1, 11), c = stat(1, 13);
    if (GAME_IsShootout())
        return;
    // Series code p.
    const std::int32_t fours = (a == 4) + (b == 4);
    // The two counts summed, less a correction for each count that stands at 4. With 4 and 2, c at
    // 5 takes off one, so n is 5 and p is 1 << 3 = 8; c at 3 takes off two, so n is 4 and p is 4.
    const std::int32_t n = a + b - (c == 5 ? fours : c == 3 ? 2 * fours : 0);
    std::int32_t p = n >= 2 && n <= 8 ? 1 << (n - 2) : 0;
    // Overrides the computed bit: a count of 5 or 6, or both at 4, is always sent as 64.
    if (a == 5 || a == 6 || b == 5 || b == 6 || (a == 4 && b == 4))
        p = 64;
    // Codes x and y of the game's kind, and the league code l.
    const std::int32_t g = stat(0, 12);
    const std::int32_t t = g_GameData.gameType, h = g_GameData.gameMode;
    std::int32_t x = 0, y = 0;
    if (h == 3) {
        x = y = 4;
    } else if (h == 4) {
        y = 2;
        x = t == 2 ? 1024 : 2;
    } else if (t == 2) {
        if (a == 6)
            x = 16384, y = 4096;
        else if (a == 5)
            x = 8192, y = 2048;
        else if (a == 4)
            x = h == 6 ? 2048 : h == 7 ? 4096 : x;
        else
            x = y = 1024;
    }
    // Modes 5 to 7 with g at 1 or 2 take six consecutive bits: mode 5 with g 1 gives 8, mode 6
    // with g 1 gives 32, and mode 7 with g 2 gives 256.
    if (t == 1 && h >= 5 && h <= 7 && (g == 1 || g == 2))
        x = y = 8 << (2 * (h - 5) + (g - 1));
    const std::int32_t l = t == 1 ? 8 : t == 3 ? 4 : t == 4 ? 2 : t == 5 ? 1 : 0;
    // Has to come after the choices above, since mode 0 falls back to 1 only when x is still 0.
    if (t == 1 && h == 8)
        x = y = 512;
    else if (h == 9 || (h == 0 && x == 0))
        x = y = 1;
    PBP_SetPace(0);
    const std::uint32_t language = SHELL_Settings()->languageId;
    const std::int32_t code = language == 1 ? 2 : language == 3 ? 4 : language == 4 ? 1 : 0;
    // Clears pending speech before the introduction is queued, so this must stay ahead of the
    // requests below.
    SPEECH_flushall();
    // The teams' speech ids as the set-up holds them.
    const std::int32_t id0 = std::int32_t(g_GameData.team[0].code1);
    const std::int32_t id1 = std::int32_t(g_GameData.team[1].code1);
    if (code != 0) {
        LOCSPEECH_RequestStoryLine({y, p, 0, id0, id1, l});
        LOCSPEECH_Service();
        Queue(194, {code});
        PBP_StartNextSpeech();
    }
    Queue(72, {x, p, id0, id1});
    PBP_StartNextSpeech();
}
