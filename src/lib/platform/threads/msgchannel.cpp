/*
 * Routes small messages to the handlers of a channel by two paths: EVSend calls them at once on
 * the caller's thread, while EVPost copies the message into a ring that EVFlush later empties in
 * posting order. The ring allows many posting threads but a single flushing one. EVInit has to run
 * first, since sends, posts and handler registration do nothing without the dispatcher.
 */
#include "lib/platform/threads/msgchannel.h"

#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/thread.h"

#include <atomic>
#include <new>

namespace {

struct EVMessage {
    std::int32_t id;
    void* context;
    std::int32_t channel;
    std::int32_t first;
    std::int32_t second;
};

struct EVChannel {
    std::int32_t count;
    std::int32_t keys[EV_HANDLERS];
    EVHandler handlers[EV_HANDLERS];
};

struct EVDispatcher : MemObject {
    std::int32_t channelcount = 0;
    EVChannel* channels = nullptr;
    EVMessage ring[EV_RING] = {};
    std::atomic<int> write{0}; // last entry written
    std::atomic<int> read{0};  // last entry delivered
    // Spin lock among posting threads; the flush does not take it.
    std::atomic<int> busy{0};
};

EVDispatcher* g_ev = nullptr;
bool g_disabled = false;
std::int32_t g_targetid = 0;
void* g_targetcontext = nullptr;
bool g_insend = false;
std::int32_t g_sendchannel = -1;

EVChannel* newchannels(std::int32_t n) {
    if (n <= 0)
        return nullptr;
    auto* c = static_cast<EVChannel*>(MEM_newarray(sizeof(EVChannel) * std::size_t(n)));
    if (!c)
        return nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        c[i].count = 0;
        for (int h = 0; h < EV_HANDLERS; ++h) {
            // Marks an unused place, but is also the key that EVAddChannelHandler registers under;
            // the count, not the key, tells which places are in use.
            c[i].keys[h] = -1;
            c[i].handlers[h] = nullptr;
        }
    }
    return c;
}

EVChannel* channel(std::int32_t n) {
    if (!g_ev || !g_ev->channels || n < 0 || n >= g_ev->channelcount)
        return nullptr;
    return &g_ev->channels[n];
}

// Re-reads the count after each call: a handler may remove itself or others.
void deliver(EVChannel* c, const EVMessage& m) {
    for (std::int32_t i = 0; i < c->count; ++i)
        if (c->handlers[i])
            c->handlers[i](m.id, m.context, m.first, m.second);
}

} // namespace

void EVInit() {
    if (g_ev)
        return;
    void* block = MEM_new(sizeof(EVDispatcher));
    if (!block)
        return;
    g_ev = ::new (block) EVDispatcher;
    EVSetChannelCount(EV_CHANNELS);
}

void EVShutdown() {
    if (!g_ev)
        return;
    if (g_ev->channels)
        MEM_deletearray(g_ev->channels);
    delete g_ev;
    g_ev = nullptr;
}

void EVSetChannelCount(std::int32_t n) {
    if (!g_ev)
        return;
    if (g_ev->channels)
        MEM_deletearray(g_ev->channels);
    // New channels start empty, so handlers registered before are lost. With n of 0 or a failed
    // allocation the count becomes 0 and every channel lookup fails.
    g_ev->channels = newchannels(n);
    g_ev->channelcount = g_ev->channels ? n : 0;
}

void EVEnable() {
    g_disabled = false;
}
void EVDisable() {
    // Holds back EVSend only; posting and flushing do not look at the flag.
    g_disabled = true;
}

void EVSetTarget(std::int32_t id, void* context) {
    g_targetid = id;
    g_targetcontext = context;
}

bool EVAddHandler(std::int32_t key, std::int32_t channelno, EVHandler handler) {
    EVChannel* c = channel(channelno);
    if (!c)
        return false;
    for (std::int32_t i = 0; i < c->count; ++i) {
        if (c->keys[i] != key)
            continue;
        if (handler) {
            c->handlers[i] = handler;
        } else {
            // Closes the gap so that the used places stay contiguous: removing key 7 from 5, 7, 9
            // leaves 5, 9 and a count of 2.
            for (std::int32_t j = i; j + 1 < c->count; ++j) {
                c->keys[j] = c->keys[j + 1];
                c->handlers[j] = c->handlers[j + 1];
            }
            --c->count;
            c->keys[c->count] = -1;
            c->handlers[c->count] = nullptr;
        }
        return true;
    }
    if (!handler || c->count >= EV_HANDLERS)
        return false;
    c->keys[c->count] = key;
    c->handlers[c->count] = handler;
    ++c->count;
    return true;
}

bool EVAddChannelHandler(std::int32_t channelno, EVHandler handler) {
    // All such handlers share one key, so a channel holds one of them: a second call replaces the
    // first, and null removes it.
    return EVAddHandler(-1, channelno, handler);
}

void EVSend(std::int32_t id, void* context, std::int32_t channelno, std::int32_t first,
            std::int32_t second) {
    EVChannel* c = channel(channelno);
    if (g_disabled || !c)
        return;
    bool outer = g_insend;
    std::int32_t outerchannel = g_sendchannel;
    g_insend = true;
    g_sendchannel = channelno;
    deliver(c, EVMessage{id, context, channelno, first, second});
    g_insend = outer;
    g_sendchannel = outerchannel;
}

void EVSendCurrent(std::int32_t channelno, std::int32_t first, std::int32_t second) {
    EVSend(g_targetid, g_targetcontext, channelno, first, second);
}

bool EVPost(std::int32_t id, void* context, std::int32_t channelno, std::int32_t first,
            std::int32_t second) {
    EVDispatcher* d = g_ev;
    if (!d)
        return false;
    while (d->busy.exchange(1, std::memory_order_acquire))
        THREAD_sleep(0);
    int next = (d->write.load(std::memory_order_relaxed) + 1) % EV_RING;
    // One entry stays unused to tell full from empty: from write 0 and read 0, 19 posts fill
    // entries 1 to 19, and the next would land on 0, equal to read, and is refused.
    bool stored = next != d->read.load(std::memory_order_acquire);
    if (stored) {
        d->ring[next] = EVMessage{id, context, channelno, first, second};
        // Published after the copy: the flush reads up to this index.
        d->write.store(next, std::memory_order_release);
    }
    d->busy.store(0, std::memory_order_release);
    return stored;
}

void EVFlush() {
    EVDispatcher* d = g_ev;
    if (!d)
        return;
    int read = d->read.load(std::memory_order_relaxed);
    // The write index is reloaded each round, so a message that a handler posts is delivered in
    // this same flush.
    while (read != d->write.load(std::memory_order_acquire)) {
        read = (read + 1) % EV_RING;
        EVMessage m = d->ring[read];
        // The message is copied out first, because this store lets a poster reuse the entry.
        d->read.store(read, std::memory_order_release);
        if (EVChannel* c = channel(m.channel))
            deliver(c, m);
    }
}
