// The storyteller follows a match as small stories about its subjects (the
// game, each team, skater and goalie), state machines loaded from
// "stories.st2". Match events reach it through its hooks (storyhooks.h),
// its transitions fire story cues that the commentary speaks (storycues.h)
// and leave presentation cues that its replay director shows at the next
// stoppage (storydirector.h).
//
// It is presentation: it reads match events and state and writes only its
// own records. It never holds the match flow (its answers to the match are
// the defaults), every draw it makes is the presentation generator's, and
// its saved block is not part of the hashed state, so a match runs the same
// with it on, off or refused, and in highlight playback, where it is
// inactive.
#pragma once

#include "cmn/storyteller2/storydata.h"
#include "cmn/storyteller2/storyengine.h"

#include <cstdint>

class TickCues;

class CStoryteller {
public:
    static constexpr std::uint32_t kSaveSize = 602;
    // The two lists' capacities; the carried list grows after a restart.
    static constexpr std::int32_t kPlayList = 5, kCarried = 3, kCarriedRestart = 5;

    std::int32_t active = 0; // stories loaded and running
    std::int32_t plays = 0;  // plays begun
    std::int32_t cues = 0;   // the match flow's story cues seen
    StoryData data;
    CStoryEngine engine;
    std::int32_t gamesubject = -1;
    std::int32_t teamsubject[2] = {-1, -1};
    std::int32_t goaliesubject[2] = {-1, -1};
    std::int32_t best[2] = {-1, -1}; // each side's best skater's handle, -1 none
    std::int32_t subjectof[40] = {}; // by actor handle, -1 none
    StoryCue current;                // the cue of the play being presented
    std::int32_t currentlist = 0;    // 1 play list, 2 carried list, 0 none

    // Match-phase words shared with the director and the cue natives.
    std::int32_t phase = 0;       // 1 after a save, 2 after a goal, 0 at the end of a play
    std::int32_t checks = 0;      // kind-58 presentations shown in this play
    std::int32_t checktold = 0;   // a check was told in this play
    std::int32_t savetold = 0;    // a save was told in this play
    std::int32_t periodphase = 0; // 2 after event 73, 1 after event 75
    std::uint8_t lastgoal[100] = {};
    std::uint8_t last49[72] = {};
    std::uint8_t milestonetold[40] = {}; // line 219 said for the player (by handle)

    std::uint8_t saved[kSaveSize] = {}; // the block a load brought, kept while inactive

    static CStoryteller& Get();
    // A new match: loads the stories (unless a highlight plays back),
    // registers the subjects and subscribes the hooks.
    static void Create();
    static void Destroy();

    // Loads and parses the file image; false (inactive) when it is refused.
    bool Init(const std::uint8_t* file, std::size_t size, std::int32_t playbackmode);
    void Register();
    void Restart();

    void PostEvent(std::int32_t subject, std::int32_t event, const StoryEventRecord* record);
    void BeginPlay();
    void EndPlay();
    void FaceoffIntro();
    void PlayStart();
    void StopStory();
    void PresentStep();
    void FinishPresentation();
    void Tick(); // once a frame: the director's steps
    bool IsIdle() const;
    std::int32_t GetTeamValue(std::int32_t side) const;
    std::int32_t SubjectOfHandle(std::int32_t handle) const;

    // The 602 bytes of a saved game: the instance count and per instance
    // {subject, story id, state}, 16-bit little-endian.
    void PrepareSave(std::uint8_t* state) const;
    void RestoreSave(const std::uint8_t* state);
};

// Broadcasts nothing: a story cue of the storyteller's own (event 103) goes
// to its own hook, since only presentation listens to it.
void STORY_PostCueEvent(std::int32_t handle, std::int32_t side, std::int32_t cue);

// The storyteller's reader of each tick's cues.
void STORY_TakeCues(const TickCues& cues);
