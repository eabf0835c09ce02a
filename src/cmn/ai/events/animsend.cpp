#include "cmn/ai/events/animsend.h"

#include "lib/platform/threads/msgchannel.h"

void CAnimEventRelay::Send(std::int32_t channel, std::int32_t high, std::int32_t low) {
    // Synchronous, as a match event is: the listeners hear it inside the tick.
    EVSendCurrent(channel, high, low);
}

CAnimEventRelay& ANIMEVENT_GameRelay() {
    static CAnimEventRelay relay;
    return relay;
}
