// A recording double of an actor's animation request: every play is
// recorded, and the current node's animation, frame, length, done flag,
// drive speed and node flags are set by the test. Install it on an actor
// with Attach; the actor's state machine then plays into it.
#pragma once

#include "lib/anim/anim_request.h"
#include "lib/anim/player_request.h"

#include <cstdint>
#include <vector>

class CAIObject;

class RecordingAnimRequest : public CAnimRequest {
public:
    struct Played {
        std::int32_t id;
        std::uint32_t flags;
        float rate;
        float start;
        float blend;
        AnimCallback end;
    };

    ~RecordingAnimRequest() override;

    void Play(const void* const* list, int count, std::uint32_t tag, std::uint32_t flags,
              float rate, float startFrame, float blendFrames, AnimCallback callback) override;
    void Update() override { ++updates; }
    // The node stays the one SetCurrent placed.
    int Activate() override { return 0; }

    void Attach(CAIObject* actor);
    void Detach();
    // The node the actor plays now; none after ClearCurrent.
    void SetCurrent(std::int32_t id, float frame, float length, bool done = false, float drive = 0,
                    std::uint32_t nodeFlags = 0);
    void ClearCurrent() { active = nullptr; }

    std::vector<Played> plays;
    int updates = 0;
    CPlayerAnimCtrl node;

private:
    CAIObject* actor_ = nullptr;
};
