// The commentary as the frame loop services it, and the play context and
// pace that two periodic checks keep up to date in a match. The speech
// queue is not built yet: it is off, so the frame never services it, and
// each of its operations does the least its callers need until it is built
// here.
#pragma once

#include "cmn/audio/streamchan.h" // AUDIO_IsStreamPlaying for the frame

#include <cstdint>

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
