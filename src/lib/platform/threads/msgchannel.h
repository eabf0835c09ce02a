// Message channels of a match: numbered channels of up to four handlers; a
// message is sent at once or posted into a ring that the frame flushes.
// Posts may come from any thread; the flush runs on the main thread.
#pragma once

#include <cstdint>

// handler(message id, context, first argument, second argument)
using EVHandler = void (*)(std::int32_t id, void* context, std::int32_t first, std::int32_t second);

constexpr int EV_HANDLERS = 4;
constexpr int EV_RING = 20;
constexpr int EV_CHANNELS = 20;

void EVInit();
void EVShutdown();
void EVSetChannelCount(std::int32_t n);
void EVEnable();
void EVDisable();
void EVSetTarget(std::int32_t id, void* context);
bool EVAddHandler(std::int32_t key, std::int32_t channel, EVHandler handler);
bool EVAddChannelHandler(std::int32_t channel, EVHandler handler);
void EVSend(std::int32_t id, void* context, std::int32_t channel, std::int32_t first,
            std::int32_t second);
void EVSendCurrent(std::int32_t channel, std::int32_t first, std::int32_t second);
bool EVPost(std::int32_t id, void* context, std::int32_t channel, std::int32_t first,
            std::int32_t second);
void EVFlush();
