// The commentary's speech queue: the ring of the last queued speech tokens,
// which is both the record of what was said and the history the scheduler's
// tag callbacks search; the per-frame service of the speech stream; the
// scheduler's host callbacks for the play-by-play; the pace and play context
// that two periodic checks keep up to date; and the speech ids read from the
// match set-up.
#pragma once

#include "cmn/audio/streamchan.h" // AUDIO_IsStreamPlaying for the frame

#include "lib/sound/speech.h"

#include <cstdint>

// One queued line: queue time (platform ticks), the puck's x and z then,
// the packed speech id and 19 argument words.
struct PBPSpeechToken {
    std::int32_t time;
    std::int32_t puckx, puckz;
    std::int32_t id;
    std::int32_t args[SPEECH_ARGS];
};
static_assert(sizeof(PBPSpeechToken) == 23 * 4);

// Queues a line with count argument words (at most 19); 0 when nothing was
// queued (no list, or a held speech stream in a match).
std::int32_t PBP_QueueSpeech(std::int32_t line, std::int32_t count, const std::int32_t* args);
// One list at a time: creating it again replaces it.
void PBP_CreateTokenList(std::int32_t capacity, bool frontend);
void PBP_FreeTokenList();
// -1 without a list or outside it.
std::int32_t PBP_GetTokenArg(std::int32_t token, std::int32_t arg);
std::int32_t PBP_GetTokenTime(std::int32_t token);
// The newest token at or before start (walking back) with the line and the
// argument values of the pairs {argument index, value}, queued after since;
// -1 when none. A bare line number finds the play-by-play tokens of that line.
std::int32_t PBP_FindTokenFrom(std::int32_t start, std::int32_t id, std::int32_t since,
                               std::int32_t pairs, const std::int32_t (*pair)[2]);
std::int32_t PBP_FindRecentToken(std::int32_t id, std::int32_t since, std::int32_t pairs,
                                 const std::int32_t (*pair)[2]);

// The commentary's open state: PBP_OpenBanks sets it up afresh.
void PBP_ResetSpeechState(std::int32_t channel, bool frontend);
void PBP_SetCommentaryOn(bool on);
bool PBP_IsBanksLoaded();
// The line and start time of the fragment last started on the speech stream.
std::int32_t PBP_GetLastStartedEvent();
std::int32_t PBP_PlayNewestNow();

// A team's speech key (0 or 1): its id, but two teams of ids 18 and 19 are
// told apart by 142 and 141.
std::int32_t PBP_TeamSpeechKey(std::int32_t team);
// Speech ids of the match set-up; -1 while the commentary is off.
std::int32_t PBP_GetTeamSpeechId(std::int32_t team);
std::int32_t PBP_GetHandleSpeechId(std::int32_t handle);
std::int32_t PBP_GetHandleSpeechIdUnchecked(std::int32_t handle);
std::int32_t PBP_GetActorSpeechId(std::int32_t handle); // -1 for no actor
std::int32_t PBP_GetPlayerSpeechIdRaw(std::int32_t team, std::int32_t slot);

// The speech fragments started so far on every speech channel, and the last
// one's channel and line: what a recording of the match's audio logs.
struct PBPSpeechStarts {
    std::uint32_t count = 0;
    std::int32_t channel = -1, line = -1;
    std::int32_t subKey = -1; // the last fragment's table sub-key (a number or name said)
    // Players' names said so far, and the last one's player (0..39: team 0
    // slots 0..19, then team 1) and speech channel.
    std::uint32_t names = 0;
    std::int32_t namedPlayer = -1, nameChannel = -1;
    // Per speech channel: fragments started and the last one's line.
    std::uint32_t channelCount[4] = {};
    std::int32_t channelLine[4] = {-1, -1, -1, -1};
};
const PBPSpeechStarts& PBP_GetSpeechStarts();

// The scheduler's host callbacks.
std::int32_t PBP_OnPlay(const SpeechPlayRecord* record);
std::int32_t PBP_OnTagEvaluate(const std::int32_t* request, std::int32_t tag, std::int32_t value,
                               std::int32_t bank);
void PBP_OnTagReport(const std::int32_t* request, std::int32_t tag, std::int32_t value,
                     std::int32_t bank);
std::int32_t PBP_OnRequestFilter(const std::int32_t* request);
std::int32_t PBP_StartSampleStream(const SpeechPlayRecord* record);
std::int32_t PBP_EvaluateTag(std::int32_t line, std::int32_t tag, std::int32_t value);
void PBP_ReportTag(std::int32_t line, std::int32_t tag, std::int32_t value);
std::int32_t PBP_FilterRequest(std::int32_t line);

bool PBP_IsCommentaryOn();
bool PBP_IsSpeechStarted();
bool PBP_IsSpeechStreamIdle();
void PBP_ServiceSpeech();
void PBP_StartNextSpeech();
// The music lowered under speech and restored after it (built with the
// ducking in ditty.cpp).
void PBP_DuckForSpeech();
void PBP_UnduckAfterSpeech();

// The play context: 1 in open play, 2 near a net or in the shoot-out.
std::int32_t PBP_GetPlayContext();
void PBP_SetPlayContext(std::int32_t context);
// The pace of the commentary, 0 calm .. 2 hurried; nothing while the lock
// word is set or a pace is being set.
void PBP_SetPace(std::int32_t pace);
std::int32_t PBP_GetPace();
void PBP_SetPaceLock(std::int32_t lock);
// A match's commentary state afresh: context 1, pace 0, no lock.
void PBP_ResetPlayState();

// The two periodic checks of a match (every 15 platform ticks).
constexpr std::int32_t PBP_CHECKPERIOD = 15;
std::int32_t PBP_UpdatePlayContextTask(std::int32_t argument, std::int32_t lateness);
std::int32_t PBP_UpdatePaceTask(std::int32_t argument, std::int32_t lateness);
