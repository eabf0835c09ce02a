// The storyteller's side of its replay director (the director itself is
// CAutoReplayDirector, beside the automatic replays): the choice of a
// director cue from the presented cue's kind, and the calls the match flow's
// story calls lead to.
#pragma once

#include <cstdint>

struct StoryCue;

// The director cue for a presented cue (-1 none), with the slot's side and
// player (-1 none) and the score and face-off flags it raises.
struct StoryDirectorChoice {
    std::int32_t cue = -1;
    std::int32_t side = -1;
    std::int32_t player = -1;
    bool scoreflag = false;
    bool faceoffflag = false;
};
StoryDirectorChoice STORY_ChooseDirectorCue(const StoryCue* cue);

void STORY_DirectorReset();
void STORY_DirectorRelease();
void STORY_DirectorPrepare(const StoryCue* cue);
void STORY_DirectorStartReplay();
void STORY_DirectorPrepareFaceoff();
void STORY_DirectorStartFaceoff();
void STORY_DirectorStop();
bool STORY_DirectorUpdate(); // true when finished
bool STORY_DirectorRunning();
// The interlude while the match waits between periods: started at the first
// call, started again whenever the last one has run its steps; ended once.
void STORY_DirectorInterlude();
void STORY_DirectorEndInterlude();
