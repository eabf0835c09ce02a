// A recording fake of the scene's arena doors: answers a scripted door for
// every lookup and keeps each swing in order. Installed for its lifetime.
#pragma once

#include "cmn/ai/team/bench.h"

#include <vector>

class RecordingArenaDoors final : public IArenaDoors {
public:
    struct Swing {
        int door, open, frames;
        bool operator==(const Swing&) const = default;
    };
    RecordingArenaDoors() { DOOR_SetArena(this); }
    ~RecordingArenaDoors() override { DOOR_SetArena(nullptr); }
    RecordingArenaDoors(const RecordingArenaDoors&) = delete;
    RecordingArenaDoors& operator=(const RecordingArenaDoors&) = delete;

    int FindDoorAt(const CFVector3& point) override {
        asked.push_back(point);
        return answer;
    }
    void SetDoor(int door, int open, int frames) override {
        swings.push_back({door, open, frames});
    }

    int answer = 0;
    std::vector<CFVector3> asked;
    std::vector<Swing> swings;
};
