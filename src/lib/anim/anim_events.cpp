/*
 * Routes the keyed events of animations to their listeners through a table with one handler per
 * event name. An entry leads either to its own record, which splits the key's value and sends it
 * on a channel, or to the shared phase handler. The table's address stays the same and only the
 * pointers behind it change, so later bindings reach whoever already holds it.
 */
#include "lib/anim/anim_events.h"

#include "lib/anim/player_banks.h"
#include "lib/platform/core/lebytes.h"

#include <cstring>

namespace {

// Stands in when no sender is set, so gSender is never null and OnEvent needs no test.
class SilentSender final : public IAnimEventSender {
public:
    void Send(std::int32_t, std::int32_t, std::int32_t) override {}
};

SilentSender gSilent;
IAnimEventSender* gSender = &gSilent;

CAnimEventChannel gRecords[kGameEventNames];
CAnimPhaseHandler gPhase;
ZQGLAnim::EventHandler* gHandlers[kGameEventNames] = {};
const ZQGLAnim::EventHandlerTable gTable{gHandlers, kGameEventNames};

// Declared after the arrays it fills, because statics in one source file are initialized from top
// to bottom.
struct Fresh {
    Fresh() { ANIMEVENT_ResetListeners(); }
} gFresh;

} // namespace

void ANIMEVENT_SetSender(IAnimEventSender* sender) {
    gSender = sender ? sender : &gSilent;
}

IAnimEventSender& ANIMEVENT_GetSender() {
    return *gSender;
}

float ANIMEVENT_Value(const ZQGLAnim::EventKey& key) {
    const std::uint32_t bits = LE_load32(key.payload);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CAnimEventChannel::OnEvent(float time, const ZQGLAnim::EventKey& key, void* context) {
    if (channel >= 0) {
        std::int32_t high = 0, low = 0;
        ANIMEVENT_Split(ANIMEVENT_Value(key), &high, &low);
        gSender->Send(channel, high, low);
    }
    // Runs even when the record has no channel, so a chained handler still gets the event.
    if (next)
        next->OnEvent(time, key, context);
}

void CAnimPhaseHandler::OnEvent(float time, const ZQGLAnim::EventKey& key, void* context) {
    if (listener)
        listener->OnEvent(time, key, context);
}

void ANIMEVENT_ResetListeners() {
    for (int i = 0; i < kGameEventNames; ++i) {
        gRecords[i].next = nullptr;
        gRecords[i].channel = -1;
        gHandlers[i] = &gRecords[i];
    }
    gPhase.listener = nullptr;
}

// Only ANIMEVENT_ResetListeners points an entry back at its own record, so reset before binding a
// new set of names.
bool ANIMEVENT_BindName(std::int32_t index, const char* name) {
    if (index < 0 || index >= kGameEventNames)
        return false;
    const int channel = ANIMEVENT_ChannelOf(name);
    if (channel == -2)
        return false;
    if (channel == -1)
        gHandlers[index] = &gPhase;
    else
        gRecords[index].channel = channel;
    return true;
}

const ZQGLAnim::EventHandlerTable* ANIMEVENT_GetListeners() {
    return &gTable;
}

CAnimEventChannel* ANIMEVENT_GetRecord(int index) {
    return index >= 0 && index < kGameEventNames ? &gRecords[index] : nullptr;
}

CAnimPhaseHandler* ANIMEVENT_GetPhaseHandler() {
    return &gPhase;
}
