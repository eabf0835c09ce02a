// Animation events on their way to the game: one listener record per game
// event name, which sends the event's value on that name's event channel, and
// the phase handler, which passes phase events to an attached listener.
#pragma once

#include "lib/zqgl/anim/channel.h"

#include <cstdint>

// Where the records send: the game installs its sender at start-up. The
// installed default sends nothing.
class IAnimEventSender {
public:
    virtual ~IAnimEventSender() = default;
    // Sends the pair on event channel `channel` as the current sender.
    virtual void Send(std::int32_t channel, std::int32_t high, std::int32_t low) = 0;
};
// Null installs the default again.
void ANIMEVENT_SetSender(IAnimEventSender* sender);
IAnimEventSender& ANIMEVENT_GetSender();

// One game event name's listener: sends on its channel, then passes the event on.
class CAnimEventChannel final : public ZQGLAnim::EventHandler {
public:
    void OnEvent(float time, const ZQGLAnim::EventKey& key, void* context) override;

    ZQGLAnim::EventHandler* next = nullptr;
    std::int32_t channel = -1; // -1: not bound to a channel yet
};

class CAnimPhaseHandler final : public ZQGLAnim::EventHandler {
public:
    void OnEvent(float time, const ZQGLAnim::EventKey& key, void* context) override;

    ZQGLAnim::EventHandler* listener = nullptr; // nothing attaches one in a match
};

// An event key's float value (the first four payload bytes).
float ANIMEVENT_Value(const ZQGLAnim::EventKey& key);

// The game's listener table (one entry per game event name), fresh: every
// entry its own record, no record bound to a channel.
void ANIMEVENT_ResetListeners();
// Binds event index `index` by the game event name `name`: a channel name
// gives its record that channel, "event.Phase" puts the phase handler at the
// index. False for an index outside the table or a name not the game's.
bool ANIMEVENT_BindName(std::int32_t index, const char* name);
const ZQGLAnim::EventHandlerTable* ANIMEVENT_GetListeners();
CAnimEventChannel* ANIMEVENT_GetRecord(int index);
CAnimPhaseHandler* ANIMEVENT_GetPhaseHandler();
