/*
 * Sets up the match's event handling in one pass; creating the broadcaster comes first and ends
 * everything on failure, so a refused call neither resets the reaction and draw state nor
 * subscribes twice.
 */
#include "cmn/ai/match/subscriptions.h"

#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/storydraw.h"

bool ZRVBC_RegisterSubscribers() {
    if (!ZRVBC_Create())
        return false;
    EVREACT_Reset();
    STORYDRAW_Reset();
    std::int32_t count = 0;
    const ReactionSubscription* reactions = EVREACT_Subscriptions(&count);
    for (std::int32_t i = 0; i < count; ++i)
        ZRVBC_Subscribe(reactions[i].id, reactions[i].callback, -1);
    ZRVBC_SubscribeCaches();
    ZRVBC_Subscribe(EV_SAVE, STORYDRAW_OnSave, -1);
    return true;
}
