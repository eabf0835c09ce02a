#include "cmn/ai/tutorial/streamhold.h"

namespace {
CStreamHold s_streamhold;
bool s_streamholdexists = false;
CStreamHoldSpeech s_silent;
CStreamHoldSpeech* s_speech = &s_silent;

constexpr std::int32_t kStartTries = 4; // frames of pushing before the hold gives up
} // namespace

void STREAMHOLD_SetSpeech(CStreamHoldSpeech* speech) {
    s_speech = speech ? speech : &s_silent;
}

bool CStreamHold::IsBusy() {
    const CStreamHold* hold = STREAMHOLD_Get();
    return hold && hold->state >= 1 && hold->state <= 3;
}

void CStreamHold::Request(std::int32_t flag) {
    if (CStreamHold* hold = STREAMHOLD_Get()) {
        hold->state = 1;
        hold->stopFirst = flag;
    }
}

bool CStreamHold::Poll() {
    CStreamHold* hold = STREAMHOLD_Get();
    if (!hold)
        return true;
    switch (hold->state) {
    case 1:
        if (hold->stopFirst == 1 && !s_speech->IsStreamDone())
            s_speech->StopStream();
        s_speech->FlushSpeech();
        hold->state = 2;
        return true;
    case 2:
    case 3:
        return false;
    default:
        return true;
    }
}

bool CStreamHold::Update() {
    CStreamHold* hold = STREAMHOLD_Get();
    if (!hold)
        return false;
    if (hold->state == 2) {
        if (s_speech->IsStreamPlaying()) {
            hold->state = 3;
            return true;
        }
        if (++hold->tries <= kStartTries) {
            if (s_speech->IsSpeechStarted())
                s_speech->ServiceSpeech();
            else
                s_speech->StartNextSpeech();
            return true;
        }
        hold->state = 4;
        hold->tries = 0;
        return true;
    }
    if (hold->state == 3 && s_speech->IsSpeechStreamIdle())
        hold->state = 6;
    hold->tries = 0;
    return hold->state != 0;
}

void CStreamHold::Release() {
    CStreamHold* hold = STREAMHOLD_Get();
    if (hold && (hold->state == 2 || hold->state == 3)) {
        s_speech->StopStream();
        hold->state = 5;
    }
}

bool STREAMHOLD_Create() {
    if (s_streamholdexists)
        return false;
    s_streamhold = CStreamHold();
    s_streamholdexists = true;
    return true;
}

bool STREAMHOLD_Destroy() {
    if (!s_streamholdexists)
        return false;
    s_streamholdexists = false;
    return true;
}

CStreamHold* STREAMHOLD_Get() {
    return s_streamholdexists ? &s_streamhold : nullptr;
}
