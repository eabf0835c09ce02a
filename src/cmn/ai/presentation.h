// The questions the match asks of presentation, which sits above it. The
// default answers as when nothing is presenting; presentation installs its
// own at start-up. Nothing the match computes from them may differ between
// the peers of an online match.
#pragma once

#include <cstdint>

class MatchPresentation {
public:
    virtual ~MatchPresentation() = default;
    // A stream channel (0 commentary and tutorial speech) is playing.
    virtual bool StreamPlaying(int channel) {
        (void)channel;
        return false;
    }
    // The storyteller: idle (no story runs), presenting, and whether it keeps
    // the stoppage event 86 to itself.
    virtual bool StoryIdle() { return true; }
    virtual bool StoryPresenting() { return false; }
    virtual bool StorySuppressesStoppageEvent() { return false; }
    // An automatic replay runs that the match flow may stop.
    virtual bool AutoReplayStoppable() { return false; }
    // The storyteller's 602 bytes of a saved game: written into the file
    // (left as they are without a storyteller) and taken back at a load.
    virtual void SaveStory(std::uint8_t* state) { (void)state; }
    virtual void LoadStory(const std::uint8_t* state) { (void)state; }
    // The storyteller's pick of a team's player, -1 none.
    virtual std::int32_t StoryPick(int team) {
        (void)team;
        return -1;
    }
    // The storyteller links the offside player to the puck carrier.
    virtual bool OffsideLinked(std::int32_t offside, std::int32_t carrier) {
        (void)offside, (void)carrier;
        return false;
    }
    // Game audio and the crowd: a position's pan and distance volume (left
    // as they are without audio), an impact's volume 0..1000 for a value
    // and a sound letter, and the crowd's excitement.
    virtual void CalcPan(const float position[3], std::int32_t* pan, std::int32_t* volume) {
        (void)position, (void)pan, (void)volume;
    }
    virtual std::int32_t ImpactVolume(std::int32_t value, std::int32_t letter) {
        (void)value, (void)letter;
        return 0;
    }
    virtual std::int32_t CrowdExcitement() { return 0; }
    // An in-game menu is open: a pulled goalie's announcement waits for it.
    virtual bool MenuActive() { return false; }
    // The replay's data providers: a named provider registered (its handle,
    // 0 none), whether the match is recorded now, and one tick's record of a
    // provider handed to the recorder.
    virtual std::int32_t AddReplayProvider(const char* name) {
        (void)name;
        return 0;
    }
    virtual bool ReplayRecording() { return true; }
    virtual void SubmitReplayData(const std::uint8_t* data, std::int32_t size) {
        (void)data, (void)size;
    }
};

MatchPresentation& MATCH_Presentation();
void MATCH_SetPresentation(MatchPresentation* presentation); // nullptr restores the default
