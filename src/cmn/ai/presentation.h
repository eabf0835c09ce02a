// The questions the match asks of presentation, which sits above it, one
// typed interface per owner: the storyteller, the automatic replays, and the
// game audio with the crowd. Each default answers as when
// nothing presents; each owner installs its own from its init step. Nothing
// the match computes from them may differ between the peers of an online
// match. The match writes nothing into presentation through them: it posts
// cues, and the replay recorder reads its records after the tick.
#pragma once

#include <cstdint>

// The storyteller: idle (no story runs), presenting, whether it keeps the
// stoppage event 86 to itself, its pick of a team's player (-1 none), and
// whether it links the offside player to the puck carrier.
class MatchStory {
public:
    virtual ~MatchStory() = default;
    virtual bool Idle() { return true; }
    virtual bool Presenting() { return false; }
    virtual bool SuppressesStoppageEvent() { return false; }
    virtual std::int32_t Pick(int team) {
        (void)team;
        return -1;
    }
    virtual bool OffsideLinked(std::int32_t offside, std::int32_t carrier) {
        (void)offside, (void)carrier;
        return false;
    }
    // An in-game save's story block (602 bytes): what a save writes (zeros
    // by default) and what a load gives back (dropped by default).
    virtual void SaveBlock(std::uint8_t* block) { (void)block; }
    virtual void LoadBlock(const std::uint8_t* block) { (void)block; }
};
MatchStory& MATCH_Story();
void MATCH_SetStory(MatchStory* story); // nullptr restores the default

// The automatic replays: one runs that the match flow may stop.
class MatchReplays {
public:
    virtual ~MatchReplays() = default;
    virtual bool AutoReplayStoppable() { return false; }
};
MatchReplays& MATCH_Replays();
void MATCH_SetReplays(MatchReplays* replays); // nullptr restores the default

// Game audio and the crowd: a stream channel (0 commentary and tutorial
// speech) is playing; a position's pan and distance volume (left as they are
// without audio); an impact's volume 0..1000 for a value and a sound letter;
// the crowd's excitement.
class MatchAudio {
public:
    virtual ~MatchAudio() = default;
    virtual bool StreamPlaying(int channel) {
        (void)channel;
        return false;
    }
    virtual void CalcPan(const float position[3], std::int32_t* pan, std::int32_t* volume) {
        (void)position, (void)pan, (void)volume;
    }
    virtual std::int32_t ImpactVolume(std::int32_t value, std::int32_t letter) {
        (void)value, (void)letter;
        return 0;
    }
    virtual std::int32_t CrowdExcitement() { return 0; }
};
MatchAudio& MATCH_Audio();
void MATCH_SetAudio(MatchAudio* audio); // nullptr restores the default
