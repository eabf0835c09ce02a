#include "cmn/ai/tutorial/streamhold.h"

namespace {
CStreamHold s_streamhold;
bool s_streamholdexists = false;
CStreamHoldSpeech s_silent;
CStreamHoldSpeech* s_speech = &s_silent;

// Requests made; the commentary's own memory is kept against it, so that
// nothing the commentary does writes the match's words.
std::uint32_t s_requests = 0;
std::uint32_t s_seen = 0;     // the request whose line the queue let through
std::uint32_t s_released = 0; // the request the commentary cut off
std::int32_t s_pushes = 0;    // frames spent pushing the held line along

constexpr std::int32_t kStartTries = 4; // frames of pushing the held line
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
        hold->ticks = 0;
        ++s_requests;
    }
}

void CStreamHold::Tick() {
    CStreamHold* hold = STREAMHOLD_Get();
    if (!hold)
        return;
    if (hold->state == 1) {
        hold->state = 2;
        hold->ticks = 0;
    } else if (hold->state == 2 || hold->state == 3) {
        if (++hold->ticks >= STREAMHOLD_LINETICKS) {
            hold->state = 6;
            hold->ticks = 0;
        }
    }
}

bool CStreamHold::IsHolding() {
    return IsBusy() && s_released != s_requests;
}

bool CStreamHold::Poll() {
    const CStreamHold* hold = STREAMHOLD_Get();
    if (!hold || !IsHolding())
        return true;
    if (s_seen == s_requests)
        return false;
    if (hold->stopFirst == 1 && !s_speech->IsStreamDone())
        s_speech->StopStream();
    s_speech->FlushSpeech();
    s_seen = s_requests;
    s_pushes = 0;
    return true;
}

bool CStreamHold::Update() {
    if (!IsHolding())
        return false;
    if (s_seen == s_requests && !s_speech->IsStreamPlaying() && s_pushes < kStartTries) {
        ++s_pushes;
        if (s_speech->IsSpeechStarted())
            s_speech->ServiceSpeech();
        else
            s_speech->StartNextSpeech();
    } else if (s_speech->IsStreamPlaying()) {
        s_pushes = kStartTries; // playing: nothing more to push
    }
    return true;
}

void CStreamHold::Release() {
    if (!IsHolding())
        return;
    if (s_seen == s_requests)
        s_speech->StopStream();
    s_released = s_requests;
}

bool STREAMHOLD_Create() {
    if (s_streamholdexists)
        return false;
    s_streamhold = CStreamHold();
    s_streamholdexists = true;
    // A fresh hold has let its line through and not been cut off.
    s_seen = s_requests;
    s_released = s_requests - 1;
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
