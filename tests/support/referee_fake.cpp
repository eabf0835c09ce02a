/*
 * Hands broadcasts of event 47 to the newest RefereeFake through a file-level pointer, because the
 * subscribed callback is a plain function that gets only the event.
 */
#include "support/referee_fake.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"

namespace {
RefereeFake* s_fake = nullptr;

void OnInfraction(const MatchEvent* e) {
    const auto* a = static_cast<const std::int32_t*>(e->args);
    if (s_fake && a)
        s_fake->signals.push_back({a[0], a[1], a[2]});
}
} // namespace

RefereeFake::RefereeFake() {
    s_fake = this;
    CUE_Clear();
    ZRVBC_Subscribe(47, OnInfraction);
}

RefereeFake::~RefereeFake() {
    ZRVBC_Unsubscribe(47, OnInfraction);
    // A newer fake may own the pointer by now.
    if (s_fake == this)
        s_fake = nullptr;
}

void RefereeFake::Clear() {
    signals.clear();
    CUE_Clear();
}
