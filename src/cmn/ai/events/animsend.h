// The match's sender of animation events: an event inside a figure's
// animation (a footstep, a stick sound, a grip change, a facial cue) goes out
// on its event channel as the figure that gameplay set as the current sender.
#pragma once

#include "lib/anim/anim_events.h"

class CAnimEventRelay final : public IAnimEventSender {
public:
    void Send(std::int32_t channel, std::int32_t high, std::int32_t low) override;
};

// The one relay, installed by the animation start-up.
CAnimEventRelay& ANIMEVENT_GameRelay();
