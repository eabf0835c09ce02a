// Recording doubles of the game's script players: entity players with three
// transform segments that log every segment step, event and start, and a
// script player that creates them from a pool and counts its frames.
#pragma once

#include "lib/animscript/script_player.h"

#include <memory>
#include <string>
#include <vector>

struct StepRecord {
    int frame; // the player's frame count when the step ran
    int segment;
    int segmentFrame;
    bool silent;
    float value; // channel 0
    float delta;
};

class RecordingPlayer;

class RecordingSegment : public CAnimScriptTransformSegment {
public:
    RecordingSegment(CAnimScriptEntityPlayer* owner, int number, RecordingPlayer* player)
        : CAnimScriptTransformSegment(owner), number_(number), player_(player) {}
    void AfterStep(bool silent) override;
    void Event(std::uint8_t a, std::uint8_t b, std::int16_t c) override;

private:
    int number_;
    RecordingPlayer* player_;
};

class RecordingEntity : public CAnimScriptEntityPlayer {
public:
    explicit RecordingEntity(RecordingPlayer* player);
    void Started(const ANIMSCRIPT_ENTITY_REQUEST& request, int track) override;
    int SegmentCount() const override { return 3; }
    CAnimScriptControlSegment* Segment(int number) override;
    RecordingSegment& TransformSegment(int number) { return *segments_[number]; }

    int startedTrack = -9;
    ANIMSCRIPT_ENTITY_REQUEST request;

private:
    std::unique_ptr<RecordingSegment> segments_[3];
};

class RecordingPlayer : public CAnimScriptPlayer {
public:
    explicit RecordingPlayer(int capacity = -1) : CAnimScriptPlayer(capacity) {}
    CAnimScriptEntityPlayer* CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST& request) override;
    void FrameDone() override { ++frames; }

    int frames = 0;
    std::vector<StepRecord> steps;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<RecordingEntity>> created;
};
