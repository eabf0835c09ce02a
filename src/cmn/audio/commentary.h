// The commentary as the frame loop services it. The commentary is not built
// yet: it is off, so the frame never services it, and each operation does
// the least its callers need until it is built here.
#pragma once

#include "cmn/audio/streamchan.h" // AUDIO_IsStreamPlaying for the frame

bool PBP_IsCommentaryOn();
bool PBP_IsSpeechStarted();
bool PBP_IsSpeechStreamIdle();
void PBP_ServiceSpeech();
void PBP_StartNextSpeech();
// The music lowered under speech and restored after it (built with the
// ducking in ditty.cpp).
void PBP_DuckForSpeech();
void PBP_UnduckAfterSpeech();
