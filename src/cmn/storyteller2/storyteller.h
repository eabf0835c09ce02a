// The storyteller until its story scripts are built: the match flow's story
// calls reach it through the cues, but with no script no story instance ever
// runs, so it stays idle and never presents, and its saved state is the one
// a new match starts with. It answers the match's story questions from that.
#pragma once

#include <cstdint>

class TickCues;

class CStoryteller {
public:
    static constexpr std::uint32_t kSaveSize = 602;

    std::int32_t active = 0;            // a story instance runs: never without scripts
    std::int32_t presenting = 0;        // its presentation runs (read by the event-86 reaction)
    std::int32_t plays = 0;             // plays begun
    std::int32_t cues = 0;              // story cues posted to it
    std::uint8_t saved[kSaveSize] = {}; // the state a save writes and a load restores

    static CStoryteller& Get();
    static void Create();  // installs its answers to the match
    static void Destroy(); // the default answers again

    void BeginPlay();
    void EndPlay();
    void FaceoffIntro();
    void PlayStart();
    void StopStory();
    void PresentStep();
    void FinishPresentation();
    void Restart();
    void Tick(); // the storyteller's tick: with no story running, nothing to step
    bool IsIdle() const;
    // Fills the 602 bytes of a saved game; takes them back at a load.
    void PrepareSave(std::uint8_t* state) const;
    void RestoreSave(const std::uint8_t* state);
};

// The storyteller's reader of each tick's cues.
void STORY_TakeCues(const TickCues& cues);
// An in-game save and load with the storyteller's bytes.
bool STORY_SaveGame(const char* path);
bool STORY_LoadGame(const char* path);
