// The front-end actors: figures that animate on their own, outside the
// match's animation arrays. So far an actor is the animation it was told to
// play; its skeleton, bank and pose come with the preview's models.
#pragma once

class FEActor {
public:
    int entry = -1; // the bank entry playing, -1 none
    float speed = 1.0f;
    float start = 0;
    bool playing = false; // until the request is done
};

// Starts the bank's entry on the actor's request; false without an actor.
bool FEACTOR_PlayAnimation(FEActor* actor, int entry, float speed, float start, int flags);
bool FEACTOR_IsPlaying(const FEActor* actor);
