/*
 * Keeps the one set of cues being gathered and the watcher told of each post. The watcher pointer
 * is never null, so CUE_Post calls it without a test.
 */
#include "cmn/ai/events/cues.h"

namespace {
TickCues gCues;
CueWatcher gNoWatcher;
CueWatcher* gWatcher = &gNoWatcher;
} // namespace

void TickCues::Clear() {
    std::apply([](auto&... array) { (array.clear(), ...); }, arrays_);
    order_.clear();
}

void CUE_SetWatcher(CueWatcher* watcher) {
    gWatcher = watcher ? watcher : &gNoWatcher;
}

TickCues& CUE_Gathering() {
    return gCues;
}

CueWatcher& CUE_Watcher() {
    return *gWatcher;
}

const TickCues& CUE_Current() {
    return gCues;
}

void CUE_Clear() {
    gCues.Clear();
}
