/*
 * Moves caller-owned nodes between a channel's free list and its listener list, so adding a
 * listener allocates nothing. Nodes must be supplied through AddFreeNode before AddListener can
 * succeed, and RemoveListener returns them for reuse. A global table maps handles to channels from
 * construction to destruction.
 */
#include "lib/behaviour/event.h"

#include "lib/behaviour/handles.h"
#include "lib/behaviour/host.h"

namespace {
HandleTable<EventChannel> g_channels;
}

EventChannel::EventChannel() : m_handle(g_channels.Add(this)) {}

EventChannel::~EventChannel() {
    g_channels.Remove(m_handle);
}

EventChannel* EventChannel::FromHandle(std::uint32_t handle) {
    return g_channels.Get(handle);
}

void EventChannel::AddFreeNode(EventListenerNode* node) {
    node->receiver = nullptr;
    node->prev = nullptr;
    node->next = freeNodes;
    if (freeNodes)
        freeNodes->prev = node;
    freeNodes = node;
}

bool EventChannel::AddListener(EventReceiver* receiver) {
    EventListenerNode* node = freeNodes;
    if (!node) {
        OXAENGINE_Logf("OXAENGINE: EventChannel::AddListener - the channel has no free listener "
                       "node\n");
        return false;
    }
    freeNodes = node->next;
    if (freeNodes)
        freeNodes->prev = nullptr;
    node->receiver = receiver;
    node->prev = nullptr;
    node->next = listeners;
    if (listeners)
        listeners->prev = node;
    listeners = node;
    return true;
}

// Drops one registration per call: a receiver added twice stays listed once, and an unknown
// receiver changes nothing.
void EventChannel::RemoveListener(EventReceiver* receiver) {
    for (EventListenerNode* node = listeners; node; node = node->next)
        if (node->receiver == receiver) {
            if (node->prev)
                node->prev->next = node->next;
            else
                listeners = node->next;
            if (node->next)
                node->next->prev = node->prev;
            // AddFreeNode overwrites node->next, so the walk must end here.
            AddFreeNode(node);
            return;
        }
}
