/*
 * Holds the current story, replay and audio answers, each in a Slot that falls back to its own
 * default object, so the getters always have something to return.
 */
#include "cmn/ai/presentation.h"

namespace {
// One installed answer per owner, the default when none is.
template <class T> class Slot {
public:
    T& Get() { return *current_; }
    // Only the pointer is kept, so installed answers must outlive their use here.
    void Set(T* answers) { current_ = answers ? answers : &default_; }

private:
    T default_;
    T* current_ = &default_;
};

Slot<MatchStory> gStory;
Slot<MatchReplays> gReplays;
Slot<MatchAudio> gAudio;
} // namespace

MatchStory& MATCH_Story() {
    return gStory.Get();
}
void MATCH_SetStory(MatchStory* story) {
    gStory.Set(story);
}

MatchReplays& MATCH_Replays() {
    return gReplays.Get();
}
void MATCH_SetReplays(MatchReplays* replays) {
    gReplays.Set(replays);
}

MatchAudio& MATCH_Audio() {
    return gAudio.Get();
}
void MATCH_SetAudio(MatchAudio* audio) {
    gAudio.Set(audio);
}
