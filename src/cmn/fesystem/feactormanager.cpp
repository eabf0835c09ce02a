#include "cmn/fesystem/feactormanager.h"

bool FEACTOR_PlayAnimation(FEActor* actor, int entry, float speed, float start, int) {
    if (!actor)
        return false;
    actor->entry = entry;
    actor->speed = speed;
    actor->start = start * speed;
    actor->playing = true;
    return true;
}

bool FEACTOR_IsPlaying(const FEActor* actor) {
    return actor && actor->playing;
}
