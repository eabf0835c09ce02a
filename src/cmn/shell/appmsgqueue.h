// The application message queue: the program-wide event manager through which
// the shell, the database manager, the league and the online layer announce
// application happenings. Main thread only.
#pragma once

#include "lib/platform/threads/eventmanager.h"

#include <cstdint>

// A message's node carries its id as the event type and as its 4-byte payload.
class CAppMessageQueue : public EventManager {
public:
    static constexpr std::uint16_t kNodes = 32;

    CAppMessageQueue();
    void Update() { Dispatch(); }
    // False when a queued post finds the pool exhausted (the message is dropped).
    virtual bool Post(std::uint32_t id, bool immediate);
};

// Reads the 32-bit id of a message node.
std::uint32_t APP_MessageId(const EventNode* node);

CAppMessageQueue* APP_CreateMessageQueue();
CAppMessageQueue* APP_GetMessageQueue();
void APP_DestroyMessageQueue();
