// The announcers: the rink announcer's requests (speech channel 1), the
// rule and penalty calls of the player-name bank (channel 3) and the
// local-language announcer (channel 2). Their lines skip the commentary's
// token list: each is requested directly and its channel serviced at once.
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/synctask.h"
#include "lib/sound/speech.h"

#include <algorithm>

namespace {
// The scheduler's request entry, which its start-up installs: before it
// nothing can be requested.
void request(std::uint32_t id, std::int32_t count, const std::int32_t* args) {
    // A request made while the pointer is null is dropped, not kept for later.
    if (g_SpeechRequest)
        g_SpeechRequest(id, count, args);
}
} // namespace

void RINKSPEECH_RuleCall(std::int32_t line, std::int32_t value) {
    // Once play is stopped only the penalty call and its value are announced.
    if (GAME_IsStoppageFlagSet() && line != 0x8005 && line != 0x8008)
        return;
    const std::int32_t n = line - 0x8000;
    if (n < 0 || n > 8)
        return;
    // Only these five lines take the value; for the others the count is 0 and the caller's value
    // has no effect.
    const bool hasvalue = n == 1 || n == 3 || n == 5 || n == 6 || n == 8;
    request(SPEECH_makeid(4, 4, std::uint32_t(line)), hasvalue ? 1 : 0, &value);
    PLYRSPEECH_Service();
}

namespace {

constexpr std::uint32_t kRinkBank = 7, kLocalBank = 1;

// The penalty phrase keys by infraction code 21..45 and severity column
// (other, 4, 8, 16).
constexpr std::int32_t kPhrases[25][4] = {
    {10, 11, 12, 36}, {45, 46, 47, 36}, {42, 43, 44, 36}, {17, 18, 19, 36}, {32, -1, -1, 36},
    {54, -1, -1, 36}, {34, -1, -1, 36}, {27, 28, 29, 36}, {22, 23, 24, 36}, {13, 14, 15, 36},
    {5, 6, 7, 36},    {30, -1, -1, 36}, {-1, -1, -1, 36}, {40, -1, -1, 36}, {39, -1, -1, 36},
    {41, -1, -1, 36}, {42, 43, 44, 36}, {-1, -1, 25, 36}, {33, -1, -1, 36}, {1, 2, 3, 36},
    {-1, -1, -1, 36}, {20, -1, -1, 36}, {31, -1, -1, 36}, {21, -1, -1, 36}, {-1, 51, 52, 36},
};

// The list's storage ends with the calling expression, so the words must be taken during the
// request; a pointer kept beyond it would dangle.
void rinkRequest(std::int32_t line, std::initializer_list<std::int32_t> args) {
    request(SPEECH_makeid(kRinkBank, kRinkBank, std::uint32_t(line)), std::int32_t(args.size()),
            args.begin());
}

const Skater* playerOf(std::int32_t handle) {
    return handle >= 0 && handle < 40 ? SKATER_Get(handle) : nullptr;
}

// The player's speech-name word of his set-up slot, as the rink bank keys it.
std::int32_t nameKey(std::int32_t handle) {
    // -1 stands for "no name", which RINKSPEECH_OnGoal tests before it names the assists.
    if (handle < 0 || handle >= 40)
        return -1;
    return RINKSPEECH_GetPlayerNameKey(
        std::int32_t(g_GameData.team[handle / 20].players[handle % 20].code2));
}

// The player's sweater number: bits 1-7 of his set-up record's number
// word; 100 for no player.
std::int32_t number(std::int32_t handle) {
    if (!playerOf(handle))
        return 100;
    // The shift binds before the mask: a word of 198 becomes 99, and bit 0 is discarded.
    return std::int32_t(g_GameData.team[handle / 20].players[handle % 20].wordB >> 1 & 0x7F);
}

// A player's season goals as the league wrote them into the executor's
// context (slots 18 and 19 are goalies); 0 outside a league game.
std::int32_t seasonGoals(std::int32_t handle) {
    const CGameExecutorManager* m = GAMEEXEC_GetManager();
    const CGameExecutor* e = m ? m->GetActiveExecutor() : nullptr;
    // Without an active executor the goals are 0, so the milestone test in RINKSPEECH_OnGoal then
    // rests on the match goals alone.
    if (!e || handle < 0 || handle >= 40)
        return 0;
    const int side = handle / 20, slot = handle % 20;
    constexpr int kGoals = 3;
    return slot >= 18 ? e->GetContext().GetGoalieContext(side, slot, 0, kGoals)
                      : e->GetContext().GetSkaterContext(side, slot, 0, kGoals);
}

// A handle out of range becomes team -1 and still goes through the key lookup, so no team array is
// indexed with it.
std::int32_t teamKeyOf(std::int32_t handle) {
    return RINKSPEECH_GetTeamKey(handle >= 0 && handle < 40 ? handle / 20 : -1);
}

// Returns 0 without acting while stream 1 plays, and 1 once it has had its turn. Whether play is
// stopped is checked at that moment, because it may have resumed since the task was set up.
std::int32_t musicCueTask() {
    if (AUDIO_IsStreamPlaying(1))
        return 0;
    if (GAME_IsPlayStopped())
        AUDIO_PlayMusicCue(MATCH().secondsleft > 0 ? 18 : 14);
    return 1;
}

// The second step of a chain: RINKSPEECH_OnEvent20 delays this task, which speaks the line and
// then hands over to musicCueTask.
std::int32_t event20Task() {
    rinkRequest(0xE015, {});
    RINKSPEECH_Speak();
    PBP_Delay(musicCueTask, 10);
    return 1;
}

// Holds the song rotation back while stream 1 is busy, answering 0 until then and 1 after adding
// it.
std::int32_t resumeMusicTask() {
    if (AUDIO_IsStreamPlaying(1))
        return 0;
    SYNCTASK_add(AUDIO_RotateSongs, 100, 0);
    return 1;
}

} // namespace

std::int32_t RINKSPEECH_PenaltyPhrase(std::int32_t code, std::int32_t severity) {
    if (code < 21 || code > 45)
        return -1;
    // A severity other than 4, 8 or 16 falls to column 0.
    const int column = severity == 4 ? 1 : severity == 8 ? 2 : severity == 16 ? 3 : 0;
    // Row is code minus 21, so the range check above must come first. Code 23 with severity 8
    // takes row 2, column 2: phrase 44. A -1 in the table marks a pair without a phrase.
    return RINKSPEECH_CheckKind6(kPhrases[code - 21][column]);
}

void RINKSPEECH_RequestGoalLine(const std::int32_t (&args)[10]) {
    request(SPEECH_makeid(kRinkBank, kRinkBank, 0xE001), 10, args);
}

// Takes the same count of words as RINKSPEECH_RequestGoalLine and differs only in the line it asks
// for.
void RINKSPEECH_RequestGoalLineAlt(const std::int32_t (&args)[10]) {
    request(SPEECH_makeid(kRinkBank, kRinkBank, 0xE018), 10, args);
}

void LOCSPEECH_RequestStoryLine(const std::int32_t (&words)[6]) {
    request(SPEECH_makeid(kLocalBank, kLocalBank, 8264), 6, words);
}

void RINKSPEECH_OnEvent20(const MatchEvent*) {
    PBP_Delay(event20Task, 10);
}

// Speaks from the goal record in the commentary memory, not from the event, so the record must
// have been saved before this handler runs.
void RINKSPEECH_OnGoal(const MatchEvent*) {
    const PbpMemory& m = PBP_Memory();
    if (!m.goalSaved)
        return;
    const GoalRecord& g = m.goal;
    if (g.scorer < 0 || g.scorer >= 40)
        return;
    const std::int32_t name = nameKey(g.scorer);
    // The mask keeps the team index at 0 or 1.
    const std::int32_t team = RINKSPEECH_GetTeamKey(g.team & 1);
    // His goals in this match and in the season before it.
    const std::int32_t matchGoals = g_GameData.playerStats[g.scorer / 20][g.scorer % 20].goals;
    std::int32_t kind = 1, count = 0;
    // Exactly three goals in the match take precedence over any milestone: count is 3 and kind
    // stays 1.
    if (matchGoals == 3) {
        count = 3;
    } else {
        // A season count of 18 plus 2 tonight makes 20, a multiple of 5, which in mode 4 of an
        // eligible league gives kind 8 with count 20.
        const std::int32_t total = matchGoals + seasonGoals(g.scorer);
        const int league = g_GameData.gameType, mode = g_GameData.gameMode;
        if (league == 2 && total >= 5 && total % 5 == 0)
            kind = 4;
        else if (league >= 1 && league <= 5 && league != 2 && mode == 4 && total >= 10 &&
                 total % 5 == 0)
            kind = 8;
        else if (league >= 1 && league <= 5 && league != 2 && mode >= 5 && mode <= 8 &&
                 total >= 5 && total % 5 == 0)
            kind = 2;
        // Without a milestone count stays 0, so the line gets no goal total.
        if (kind != 1)
            count = total;
    }
    const std::int32_t strength = g.skaterdiff == 0 ? 1 : g.skaterdiff > 0 ? 2 : 4;
    // The shoot-out line has six words and no assists, so it must leave before the ten-word form
    // is built.
    if (GAME_IsShootout()) {
        rinkRequest(0xE016,
                    {team, RINKSPEECH_CheckOpen(count), kind, strength, number(g.scorer), name});
        RINKSPEECH_Speak();
        return;
    }
    // Assist names are sent only when the scorer has a name; their sweater numbers are sent either
    // way, and a missing assist sends -1 for both.
    const bool named = name >= 0;
    const std::int32_t args[10] = {
        team,
        RINKSPEECH_CheckOpen(count),
        kind,
        strength,
        RINKSPEECH_CheckKind4(number(g.scorer)),
        name,
        g.assist1 >= 0 ? RINKSPEECH_CheckKind4(number(g.assist1)) : -1,
        named && g.assist1 >= 0 ? nameKey(g.assist1) : -1,
        g.assist2 >= 0 ? RINKSPEECH_CheckKind4(number(g.assist2)) : -1,
        named && g.assist2 >= 0 ? nameKey(g.assist2) : -1,
    };
    RINKSPEECH_RequestGoalLine(args);
    RINKSPEECH_Speak();
}

void RINKSPEECH_OnEvent52(const MatchEvent* e) {
    const std::int32_t* a = pbp::Args(e);
    PbpMemory& m = PBP_Memory();
    // Repeats less than 500 after the last announced one are dropped. The stored time moves only
    // when a line is spoken, so dropped repeats do not extend the wait.
    if (!a || e->time - m.event52Time < 500)
        return;
    m.event52Time = e->time;
    AUDIO_PlaySoundEvent(teamKeyOf(a[0]) == 1 ? 36 : 166);
    rinkRequest(0xE004, {teamKeyOf(a[0]), RINKSPEECH_CheckKind4(number(a[0])),
                         RINKSPEECH_CheckKind4(number(a[1])), nameKey(a[0]), nameKey(a[1])});
    RINKSPEECH_Speak();
}

void RINKSPEECH_OnEvent61(const MatchEvent* e) {
    const std::int32_t* a = pbp::Args(e);
    if (!a)
        return;
    rinkRequest(0xE000, {nameKey(a[0]), teamKeyOf(a[0]), RINKSPEECH_CheckKind4(number(a[0])),
                         SHOOTOUT_GetAttemptCount() != 0 ? 2 : 1});
    RINKSPEECH_Speak();
}

void RINKSPEECH_OnEvent70(const MatchEvent* e) {
    const std::int32_t* a = pbp::Args(e);
    if (!a)
        return;
    // The argument here is a team index, not a player handle, so it goes to the key lookup
    // directly.
    rinkRequest(0xE00E, {RINKSPEECH_GetTeamKey(a[0])});
    RINKSPEECH_Speak();
}

void RINKSPEECH_OnEvent71(const MatchEvent* e) {
    const std::int32_t* a = pbp::Args(e);
    // The range keeps the shift below valid: 1 gives bit 0 and 31 gives bit 30.
    if (!a || a[0] < 1 || a[0] > 31)
        return;
    rinkRequest(0xE006, {1 << (a[0] - 1), PBP_GetHandleSpeechId(a[1]), teamKeyOf(a[1]),
                         RINKSPEECH_CheckKind4(number(a[1]))});
    RINKSPEECH_Speak();
    // Only value 1 brings the music back, and resumeMusicTask first waits for stream 1 to fall
    // silent.
    if (a[0] == 1)
        PBP_Delay(resumeMusicTask, 10);
}

void RINKSPEECH_OnPenalty(const MatchEvent* e) {
    const PenaltyLogEvent* p = pbp::Payload<PenaltyLogEvent>(e);
    // Handles are stored plus one, so 0 marks an empty entry; an empty first entry means there is
    // no penalty to call.
    if (!p || !p->entries[0].handlePlus1)
        return;
    const std::int32_t player = p->entries[0].handlePlus1 - 1;
    std::int32_t second = -1;
    std::int32_t phrase[5];
    for (int i = 0; i < 5; ++i) {
        const PenaltyLogEntry& entry = p->entries[i];
        phrase[i] = entry.code ? RINKSPEECH_PenaltyPhrase(entry.code, entry.severity) : -1;
        // Keeps the first player who differs from the one in entry 0; he gets a line of his own
        // afterwards. The phrases of all five entries still go into the first line.
        if (entry.handlePlus1 && entry.handlePlus1 - 1 != player && second < 0)
            second = entry.handlePlus1 - 1;
    }
    // Entries without a phrase leave -1 gaps, which are moved back before the five words are sent.
    RINKSPEECH_CompactPhrases(phrase);
    AUDIO_StopStream(1);
    rinkRequest(0xE011, {teamKeyOf(player), number(player), nameKey(player), phrase[0], phrase[1],
                         phrase[2], phrase[3], phrase[4]});
    RINKSPEECH_Speak();
    if (second >= 0) {
        rinkRequest(0xE013, {number(second), nameKey(second)});
        RINKSPEECH_Speak();
    }
}

void RINKSPEECH_CompactPhrases(std::int32_t (&phrase)[5]) {
    // One pass: a gap closes by one place.
    for (int j = 0; j < 4; ++j)
        if (phrase[j] == -1 && phrase[j + 1] != -1) {
            // The moved value leaves its own place open for the next step: 10, -1, 20, 30, -1
            // becomes 10, 20, 30, -1, -1.
            phrase[j] = phrase[j + 1];
            phrase[j + 1] = -1;
        }
}

void RINKSPEECH_SayPeriodEnd() {
    const std::int32_t period = MATCH().period;
    // Clamping turns every later overtime into period 3, so the bit is 1, 2, 4 or 8.
    const std::int32_t bit = 1 << std::min<std::int32_t>(std::max<std::int32_t>(period, 0), 3);
    rinkRequest(0xE008, {bit});
    // The line is requested in any case, but spoken from here only when stream 1 is done.
    if (AUDIO_IsStreamDone(1))
        RINKSPEECH_Speak();
    const Coach* home = COACH_Get(0);
    const Coach* away = COACH_Get(1);
    // Bit 4 is the third period; the high cheer plays only with the home side ahead.
    if (bit == 4 && home && away && home->goals > away->goals)
        AUDIO_PlaySoundEvent(166);
}

void RINKSPEECH_OnPeriodEnd(const MatchEvent* e) {
    const std::int32_t* a = pbp::Args(e);
    if (a && a[1] == 60 && !GAME_IsShootout())
        RINKSPEECH_SayPeriodEnd();
}

void RINKSPEECH_OnEvent92(const MatchEvent*) {
    rinkRequest(0xE012, {RINKSPEECH_GetTeamKey(0)});
    RINKSPEECH_Speak();
}

void PBP_OnGameEnd(const MatchEvent*) {
    const ShellSettings* s = SHELL_Settings();
    if (s && s->languageId != 0) {
        request(SPEECH_makeid(kLocalBank, kLocalBank, 8373), 0, nullptr);
        LOCSPEECH_Service();
    } else {
        const std::int32_t args[2] = {std::int32_t(g_GameData.team[0].code1), 2};
        PBP_QueueSpeech(181, 2, args);
        PBP_StartNextSpeech();
    }
    SPEECH_flushall();
}
