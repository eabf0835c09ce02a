/*
 * Keeps one application message queue for the whole program and gives the job queue a plain
 * function to post through, hooked up on creation and unhooked before deletion.
 */
#include "cmn/shell/appmsgqueue.h"

#include "lib/platform/threads/joblist.h"

#include <cstring>
#include <new>

namespace {

CAppMessageQueue* g_queue = nullptr;

void postfromjobs(std::uint32_t id, bool immediate) {
    if (g_queue)
        g_queue->Post(id, immediate);
}

} // namespace

CAppMessageQueue::CAppMessageQueue() : EventManager(kNodes, MP_MENUS) {}

// An immediate post builds its node on the stack and runs the handlers before it returns, so a
// handler must not keep the node. The type holds just the low 16 bits of the id, hence the payload
// with all 32.
bool CAppMessageQueue::Post(std::uint32_t id, bool immediate) {
    if (immediate) {
        EventNode node{};
        node.type = std::uint16_t(id);
        node.SetPayload(&id, sizeof id);
        CallAll(&node);
        return true;
    }
    EventNode* node = PostEvent(std::uint16_t(id), false);
    if (!node)
        return false;
    node->SetPayload(&id, sizeof id);
    return true;
}

std::uint32_t APP_MessageId(const EventNode* node) {
    std::uint32_t id = node->type;
    if (node->length >= sizeof id)
        std::memcpy(&id, node->payload, sizeof id);
    return id;
}

CAppMessageQueue* APP_CreateMessageQueue() {
    if (!g_queue) {
        void* block = MEM_new(sizeof(CAppMessageQueue));
        if (!block)
            return nullptr;
        g_queue = ::new (block) CAppMessageQueue;
        JOBQUEUE_setpostroutine(postfromjobs);
    }
    return g_queue;
}

CAppMessageQueue* APP_GetMessageQueue() {
    return g_queue;
}

void APP_DestroyMessageQueue() {
    if (!g_queue)
        return;
    JOBQUEUE_setpostroutine(nullptr);
    delete g_queue;
    g_queue = nullptr;
}
