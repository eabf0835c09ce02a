/*
 * Puts a job id and its argument bytes into one message payload, then either hands a node on the
 * stack to CallAll before returning or fills a node obtained from PostEvent.
 */
#include "cmn/db_/dbjob.h"

#include "cmn/shell/appmsgqueue.h"

#include <cstring>

bool DB_postjob(std::uint32_t id, const void* args, std::size_t length, bool immediate) {
    CAppMessageQueue* queue = APP_GetMessageQueue();
    std::uint8_t payload[sizeof(EventNode::payload)] = {};
    if (!queue || length > sizeof payload - sizeof id)
        return false;
    std::memcpy(payload, &id, sizeof id);
    // With length 0 args may be null, as memcpy is skipped.
    if (length)
        std::memcpy(payload + sizeof id, args, length);
    const std::uint32_t total = std::uint32_t(sizeof id + length);
    if (immediate) {
        EventNode node{};
        node.type = std::uint16_t(id);
        node.SetPayload(payload, total);
        queue->CallAll(&node);
        return true;
    }
    EventNode* node = queue->PostEvent(std::uint16_t(id), false);
    if (!node)
        return false;
    node->SetPayload(payload, total);
    return true;
}
