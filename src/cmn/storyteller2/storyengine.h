// The story engine: subjects (the game, the teams, skaters and goalies), the
// running story instances and the two lists of pending presentation cues. A
// story event moves every instance of its subject through the triggers of its
// current state; a transition may fire a story cue (the callback) and queue
// presentation cues, each perhaps with a pinned stretch of the recording.
// Automatic transitions (event 0) are bounded per event, so story data whose
// automatic transitions form a cycle ends the burst instead of looping.
#pragma once

#include "cmn/storyteller2/storydata.h"

#include <cstdint>
#include <vector>

class PinnedClip;

// The record that travels with a story event and its cues: a copy of the
// match event's payload.
struct StoryEventRecord {
    static constexpr std::int32_t kMax = 132;
    std::int32_t length = 0; // bytes of data used, 0..132
    std::uint8_t data[kMax] = {};
    std::int32_t extra = -1;

    std::int32_t Byte(std::int32_t n) const; // 0 outside the copied bytes
    std::int32_t SignedByte(std::int32_t n) const;
    std::int32_t Short(std::int32_t offset) const; // signed 16-bit at a byte offset
    std::int32_t Word(std::int32_t n) const;       // signed 32-bit word n (bytes 4n..4n+3)
    static StoryEventRecord Of(const void* payload, std::int32_t length);
};

struct StorySubject {
    char name[44] = {};
    std::int32_t index = 0;
    std::int32_t type = 0;    // 1 skater, 2 goalie, 3 team, 4 game
    std::int32_t handle = -1; // the skater's or goalie's actor handle, -1 none
    std::int32_t side = -1;   // its side, -1 for the game
};

struct StoryInstance {
    std::int32_t subject = -1;
    std::int32_t story = -1;          // index in the story data
    std::int32_t state = -1;          // current global state number
    std::vector<std::int32_t> visits; // per state of the story
    std::int32_t burst = 0;           // transitions in the current burst
};

struct StoryCue {
    std::int32_t subject = -1;
    std::int32_t state = -1;
    StoryCueParams params;
    StoryEventRecord record;
    std::int32_t clip = -1; // clip table entry, -1 none
};

class StoryCueList {
public:
    std::int32_t capacity = 0;
    std::vector<StoryCue> cues;      // the array, at most `capacity`
    std::vector<std::int32_t> order; // indexes into `cues`, highest effective priority first

    void Reset(std::int32_t cap);
    const StoryCue* Head() const { return order.empty() ? nullptr : &cues[std::size_t(order[0])]; }
};

class CStoryEngine;

// The question the engine asks of the match: does a side have a person at
// its controls (cues of his subjects come first).
using StoryHumanSide = bool (*)(std::int32_t side);
using StoryCueCallback = void (*)(std::int32_t storyid, std::int32_t state, std::int32_t subject,
                                  std::int32_t cue, const StoryEventRecord* record);

class CStoryEngine {
public:
    static constexpr std::int32_t kSubjects = 100, kInstances = 100;
    static constexpr std::int32_t kClips = 3;
    // Automatic transitions one event may take in one instance.
    static constexpr std::int32_t kMaxChain = 32;

    void Setup(const StoryData* data, std::int32_t playlist, std::int32_t carried,
               StoryCueCallback callback, StoryHumanSide human);
    void Clear();

    std::int32_t AddSubject(std::int32_t type, const char* name, std::int32_t handle,
                            std::int32_t side);
    std::int32_t StartStory(std::int32_t subject, std::int32_t story);
    bool Runs(std::int32_t subject, std::int32_t story) const;
    std::int32_t GetStoryState(std::int32_t subject, std::int32_t storyid) const;
    void PostEvent(std::int32_t subject, std::int32_t event, const StoryEventRecord* record);
    void ResetBurst();
    void SetBurstLimit(std::int32_t limit) { burstlimit = limit; }
    void ResetInstances();

    std::int32_t EffectivePriority(const StoryCue& cue) const;
    // The current cue: the play list's head unless the carried list's head
    // ranks higher (list 2), else the play list (1); null when both are empty.
    const StoryCue* PickCue(std::int32_t* list) const;
    void RemoveCue(StoryCueList& list, std::int32_t index);
    void ClearList(StoryCueList& list);
    void ReleaseClips(); // every cue's clip and every clip entry
    PinnedClip* Clip(std::int32_t id) const;
    void ClipDiscarded(std::int32_t id); // the replay store let a clip go

    const StoryData* data = nullptr;
    std::vector<StorySubject> subjects;
    std::vector<StoryInstance> instances;
    StoryCueList playlist, carried;
    std::int32_t burstlimit = 0; // 0 none

    struct ClipEntry {
        std::int32_t refs = 0;
        PinnedClip* clip = nullptr;
    };
    ClipEntry clips[kClips];
    std::int32_t lastclip = -1, lastcliptime = -1;
    std::int32_t simtime = 0; // the simulation time cues are pinned at (game-timer units)

private:
    void Handle(StoryInstance& in, std::int32_t event, const StoryEventRecord* record);
    void Insert(StoryCueList& list, const StoryCueParams& p, std::int32_t subject,
                std::int32_t state, const StoryEventRecord* record);
    void Reorder(StoryCueList& list);
    std::int32_t PinClip();
    void ReleaseClip(std::int32_t id);
    void EnterState(StoryInstance& in, std::int32_t state);

    StoryCueCallback callback_ = nullptr;
    StoryHumanSide human_ = nullptr;
};
