#include "cmn/audio/storymarks.h"

#include "cmn/audio/commentary.h"

namespace {
PbpStoryMarks gMarks;
} // namespace

PbpStoryMarks& PBP_StoryMarks() {
    return gMarks;
}

void PBP_ResetStoryMarks() {
    gMarks = PbpStoryMarks();
}

void PBP_SayStoredLine207() {
    PBP_QueueSpeech(207, 6, gMarks.line207);
    PBP_StartNextSpeech();
}
