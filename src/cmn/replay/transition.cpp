/*
 * Holds the one transition record and hands it out to read or to edit; a transition counts as
 * running while its number is nonzero.
 */
#include "cmn/replay/transition.h"

namespace {
TransitionState gState;
} // namespace

bool TRANS_IsRunning() {
    return gState.current != 0;
}

void TRANS_SetPreloadHint(int transition) {
    gState.preloadHint = transition;
}

int TRANS_PreloadHint() {
    return gState.preloadHint;
}

const TransitionState& TRANS_State() {
    return gState;
}

TransitionState& TRANS_Edit() {
    return gState;
}

void TRANS_ResetState() {
    gState = TransitionState();
}
