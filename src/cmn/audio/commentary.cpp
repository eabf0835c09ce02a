#include "cmn/audio/commentary.h"

bool PBP_IsCommentaryOn() {
    return false;
}

bool PBP_IsSpeechStarted() {
    return false;
}

bool PBP_IsSpeechStreamIdle() {
    return true;
}

void PBP_ServiceSpeech() {}

void PBP_StartNextSpeech() {}
