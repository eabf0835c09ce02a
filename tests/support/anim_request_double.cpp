/*
 * Takes the place of an actor's animation request: Attach links the two both ways, the actor's
 * plays then land in plays, and SetCurrent decides what the actor sees as playing.
 */
#include "support/anim_request_double.h"

#include "cmn/ai/core/aiobject.h"

// The actor may be gone by now: detaching is the test's, before it goes.
RecordingAnimRequest::~RecordingAnimRequest() {
    // It may point to node, a member that is destroyed before the base class's destructor runs.
    active = nullptr;
}

void RecordingAnimRequest::Play(const void* const*, int, std::uint32_t tag, std::uint32_t flags,
                                float rate, float startFrame, float blendFrames,
                                AnimCallback callback) {
    plays.push_back(
        {static_cast<std::int32_t>(tag), flags, rate, startFrame, blendFrames, callback});
}

// An actor that is not a tThinkingBiped is not linked, though the earlier one is still detached.
void RecordingAnimRequest::Attach(CAIObject* actor) {
    Detach();
    if (auto* b = dynamic_cast<tThinkingBiped*>(actor)) {
        b->animRequest = this;
        index = actor->handle;
        actor_ = actor;
    }
}

void RecordingAnimRequest::Detach() {
    // Cleared only while it points here, so a request installed since then stays.
    if (auto* b = dynamic_cast<tThinkingBiped*>(actor_); b && b->animRequest == this)
        b->animRequest = nullptr;
    actor_ = nullptr;
}

void RecordingAnimRequest::SetCurrent(std::int32_t id, float frame, float length, bool done,
                                      float drive, std::uint32_t nodeFlags) {
    node.tag = static_cast<std::uint32_t>(id);
    node.currentFrame = frame;
    node.frameCount = length;
    node.flags = nodeFlags | (done ? ANIM_DONE : 0u);
    node.speed = drive;
    node.request = this;
    node.next = nullptr;
    active = &node;
}
