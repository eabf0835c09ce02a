/*
 * Plays bank stream candidates on a fixed pool of nodes, one stream player per node, laid out in
 * the caller's memory by SND_setstreambuffer. STREAMER_start takes a node, stores the candidate
 * and sends its parameters, but queues no file; STREAMER_service does that on its next pass and
 * then keeps looping streams supplied. STREAMER_poll sends changed parameters, reports times and
 * frees the node once its player has no request left. Nodes move between a free and an active
 * list, and an id carries a serial that makes it stale once its node is taken again.
 */
#include "lib/sound/streamer.h"

#include "lib/sound/bank.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int kRequests = 3;
constexpr int kBlocks = 45;
constexpr int kMaxNodes = 128; // the id keeps the index in 7 bits

SndStreamerNode* gNodes = nullptr;
int gCount = 0;
int gFree = -1, gActive = -1;
std::int32_t gSerial = 0;
// Set for a whole service pass, including the moments when queue has dropped the lock, so that
// bank ticks falling in them are counted in gDeferred.
bool gBusy = false;
int gDeferred = 0;

// Null for a released, stolen or negative id, and after a reset. Id 133 means node 5 with serial
// 128; once node 5 is taken again it holds another serial and 133 no longer matches.
SndStreamerNode* live(int id) {
    const int index = id & 0x7F;
    if (!gNodes || id < 0 || index >= gCount || !gNodes[index].active || gNodes[index].id != id)
        return nullptr;
    return &gNodes[index];
}

void unlink(int index, int* head) {
    SndStreamerNode& n = gNodes[index];
    if (n.previous >= 0)
        gNodes[n.previous].next = n.next;
    else if (*head == index)
        *head = n.next;
    if (n.next >= 0)
        gNodes[n.next].previous = n.previous;
    n.next = n.previous = -1;
}

void push(int index, int* head) {
    SndStreamerNode& n = gNodes[index];
    n.previous = -1;
    n.next = std::int16_t(*head);
    if (*head >= 0)
        gNodes[*head].previous = std::int16_t(index);
    *head = index;
}

void release(SndStreamerNode& n) {
    const int index = int(&n - gNodes);
    unlink(index, &gActive);
    push(index, &gFree);
    n.active = 0;
    n.started = 0;
    n.held = 0;
}

// Allocation at priority p: a free node, else the active node of the lowest
// priority below p (the earliest started among equals), whose player stops.
int allocate(int priority) {
    int index = gFree;
    if (index >= 0) {
        unlink(index, &gFree);
    } else {
        for (int i = gActive; i >= 0; i = gNodes[i].next) {
            const SndStreamerNode& n = gNodes[i];
            if (n.priority >= priority)
                continue;
            // On equal priority the signed difference of the ticks keeps the order across a wrap
            // of the counter: 0xFFFFFFFE minus 5 is negative, so the node started at 0xFFFFFFFE
            // counts as the earlier one.
            if (index < 0 || n.priority < gNodes[index].priority ||
                (n.priority == gNodes[index].priority &&
                 std::int32_t(n.start_tick - gNodes[index].start_tick) < 0))
                index = i;
        }
        if (index < 0)
            return SND_ERR_NOSLOT;
        SND_stopstream(gNodes[index].player);
        unlink(index, &gActive);
    }
    push(index, &gActive);
    SndStreamerNode& n = gNodes[index];
    // Steps of 128 keep the low 7 bits clear for the index, and the mask keeps the id within 30
    // bits, so it is not negative and cannot be mistaken for an error code.
    gSerial = (gSerial + 128) & 0x3FFFFF80;
    n.id = gSerial | index;
    n.priority = std::uint8_t(priority);
    n.start_tick = SND_servicetickcount();
    n.active = 1;
    n.started = 0;
    n.held = 0;
    return index;
}

// Sends one parameter to the player through the stream setters.
void setParam(const SndStreamerNode& n, int which, std::int32_t v, std::int32_t other) {
    // Values are clamped before they are scaled: a level of 0x7FFF becomes 127, and one below 256
    // becomes 0. The argument other matters only for pan and elevation, which share one setter.
    const int p = n.player;
    switch (which) {
    case SNDPARAM_PITCH:
        SND_setstreampitch(p, std::clamp(v, 0, 0x4000));
        break;
    case SNDPARAM_STRETCH:
        SND_setstreamstretch(p, std::clamp(v, 0, 0xFFFF));
        break;
    case SNDPARAM_LEVEL:
        SND_setstreamvolume(p, std::clamp(v, 0, 0x7FFF) / 256);
        break;
    case SNDPARAM_PAN:
    case SNDPARAM_ELEVATION:
        SND_setstreampan(p, which == SNDPARAM_PAN ? v & 0xFFFF : other & 0xFFFF,
                         std::clamp(which == SNDPARAM_PAN ? other : v, -0x4000, 0x3FFF));
        break;
    case SNDPARAM_SEND:
        SND_setstreamsend(p, 0, std::clamp(v, 0, 0x7FFF) / 256);
        break;
    case SNDPARAM_LOWPASS:
        SND_setstreamlowpass(p, std::clamp(v, 0, 0xFFFF));
        break;
    case SNDPARAM_HIGHPASS:
        SND_setstreamhighpass(p, std::clamp(v, 0, 0xFFFF));
        break;
    default:
        SND_setstreammix(p, std::clamp(v, 0, 0x7FFF) / 256);
        break;
    }
}

// Applies the values that differ from the node's current ones.
void apply(SndStreamerNode& n, const std::int32_t* values, bool all) {
    const std::int32_t* v = values ? values : SND_targetdefaults;
    for (int i = 0; i < SNDPARAM_COUNT; ++i) {
        if (!all && v[i] == n.values[i])
            continue;
        n.values[i] = v[i];
        // Pan and elevation are sent as a pair, so the partner is taken from the new values, not
        // from the node, which may not have stored it yet.
        const int other = i == SNDPARAM_PAN ? SNDPARAM_ELEVATION : SNDPARAM_PAN;
        setParam(n, i, v[i], v[other]);
    }
}

void resetAll(int) {
    SND_resetstreamer();
}

// Queues a part of the node's stream with the lock released (the file open
// may wait on the file system, which services other tasks meanwhile).
std::int32_t queue(const SndStreamerNode& n, int prebuffer, std::uint32_t offset) {
    // The caller holds the lock and gets it back, but the node may have been stopped, stolen or
    // reset in between, so its id must be looked up again before anything is written to it.
    SND_unlock();
    const std::int32_t r = SND_playstream(n.player, prebuffer, n.path, n.base + offset);
    SND_lock();
    return r;
}

} // namespace

const std::int32_t SND_targetdefaults[SNDPARAM_COUNT] = {4096, 4096,   0x7FFF, 0,     0,
                                                         0,    0xFFFF, 0,      0x7FFF};

int SND_resetstreamer() {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_removeperiodic(STREAMER_service);
    // The players go after the lock is released: each close waits on the
    // file system (see SND_destroystream).
    int players[SND_MAXSTREAMPLAYERS];
    int count = 0;
    SND_lock();
    for (int i = 0; i < gCount; ++i)
        if (gNodes[i].player >= 0 && count < SND_MAXSTREAMPLAYERS)
            players[count++] = gNodes[i].player;
    gNodes = nullptr;
    gCount = 0;
    gFree = gActive = -1;
    SND_unlock();
    for (int i = 0; i < count; ++i)
        SND_destroystream(players[i]);
    return SND_OK;
}

int SND_setstreambuffer(void* memory, std::uint32_t size, int count) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    // Runs before the arguments are checked, so a call refused with SND_ERR_BADARG still takes the
    // old pool down.
    SND_resetstreamer();
    if (!memory || count < 1 || count > kMaxNodes || size < SND_STREAMERNODE * std::uint32_t(count))
        return SND_ERR_BADARG;
    SND_setshutdownhook(SND_HOOK_STREAMER, resetAll);
    // With 100000 bytes and 3 nodes, 99712 bytes remain after the nodes, which is 33237 for a
    // player, rounded down to 33236.
    const std::uint32_t part =
        ((size - SND_STREAMERNODE * std::uint32_t(count)) / std::uint32_t(count)) & ~3u;
    SndPlayParams params{};
    SND_defaultstreamconfig(&params);
    params.send = 0;
    SND_lock();
    auto* base = static_cast<std::uint8_t*>(memory);
    gNodes = reinterpret_cast<SndStreamerNode*>(base);
    gCount = count;
    gFree = gActive = -1;
    int result = SND_OK;
    // Counting down leaves node 0 at the head of the free list, so nodes are first handed out in
    // index order.
    for (int i = count - 1; i >= 0; --i) {
        SndStreamerNode& n = *new (&gNodes[i]) SndStreamerNode{};
        n.next = n.previous = -1;
        n.first = -1;
        n.id = -1;
        n.player = -1;
        push(i, &gFree);
    }
    // The nodes take 96 bytes each (the records fit in less); the players' parts follow.
    std::uint8_t* parts = base + SND_STREAMERNODE * std::uint32_t(count);
    std::uint32_t capacity = 0;
    for (int i = 0; i < count && result >= 0; ++i) {
        const int p =
            SND_createstream(params, kRequests, kBlocks, parts + part * std::uint32_t(i), part);
        if (p < 0) {
            result = p;
            break;
        }
        gNodes[i].player = p;
        capacity = STRM_capacity(SND_streamring(p));
    }
    SND_unlock();
    if (result < 0) {
        SND_resetstreamer();
        return result;
    }
    SND_addperiodic(STREAMER_service);
    return std::int32_t(capacity);
}

int STREAMER_start(const SndStreamCandidate& candidate, const char* path, std::uint32_t base,
                   const std::int32_t* values, std::int32_t* report) {
    if ((candidate.kind != 1 && candidate.kind != 2) || !path)
        return SND_ERR_BADARG;
    const int index = allocate(candidate.priority);
    if (index < 0)
        return index;
    SndStreamerNode& n = gNodes[index];
    n.candidate = candidate;
    n.path = path;
    n.base = base;
    n.first = -1;
    n.first_total = 0;
    // All values are sent whatever the node remembers: its player may still carry the zero volume
    // and pitch of a held stream that was stolen.
    apply(n, values, true);
    if (report) {
        report[0] = INT_MAX;
        report[1] = 0;
    }
    return n.id;
}

int STREAMER_stop(int id) {
    SndStreamerNode* n = live(id);
    if (!n)
        return SND_ERR_HANDLE;
    SND_stopstream(n->player);
    if (n->held) { // the player keeps no held values for its next stream
        setParam(*n, SNDPARAM_PITCH, n->values[SNDPARAM_PITCH], 0);
        setParam(*n, SNDPARAM_LEVEL, n->values[SNDPARAM_LEVEL], 0);
    }
    release(*n);
    return SND_OK;
}

// Silences the player directly and leaves the node's values as they were, which is what lets
// STREAMER_resume and STREAMER_stop send them again.
int STREAMER_hold(int id) {
    SndStreamerNode* n = live(id);
    if (!n)
        return SND_ERR_HANDLE;
    SND_setstreamvolume(n->player, 0);
    SND_setstreampitch(n->player, 0);
    n->held = 1;
    return SND_OK;
}

int STREAMER_resume(int id) {
    SndStreamerNode* n = live(id);
    if (!n)
        return SND_ERR_HANDLE;
    setParam(*n, SNDPARAM_PITCH, n->values[SNDPARAM_PITCH], 0);
    setParam(*n, SNDPARAM_LEVEL, n->values[SNDPARAM_LEVEL], 0);
    n->held = 0;
    return SND_OK;
}

int STREAMER_poll(int id, const std::int32_t* values, std::int32_t* report) {
    SndStreamerNode* n = live(id);
    if (!n)
        return 0;
    apply(*n, values, false);
    SndStreamStatus st{};
    SND_streamstatus(n->player, &st);
    if (report && st.head >= 0) {
        SndRequestStatus r{};
        SND_requeststatus(st.head, &r);
        // While the first part plays, its length is measured afresh; later the time played of a
        // loop body is added to it. With a first part of 5000 ms and 1200 ms played of the body,
        // report[1] is 6200.
        if (st.head == n->first) {
            n->first_total = r.played + r.remaining;
            report[1] = r.played;
        } else if (n->candidate.kind == 2) {
            report[0] = r.remaining;
            report[1] = r.played + n->first_total;
        }
    }
    // A node the service has not queued yet has no request either, so started keeps it from being
    // freed too early.
    if (n->started && st.active == 0) {
        release(*n);
        return 0;
    }
    return 1;
}

int STREAMER_player(int id) {
    const SndStreamerNode* n = live(id);
    return n ? n->player : SND_ERR_HANDLE;
}

void STREAMER_service() {
    if (!SND_started())
        return;
    SND_lock();
    gBusy = true;
    for (int i = gActive; i >= 0;) {
        SndStreamerNode& n = gNodes[i];
        const int next = n.next;
        const std::int32_t id = n.id;
        if (!n.started) {
            n.started = 1;
            if (n.candidate.kind == 1) {
                queue(n, 0, n.candidate.offset);
            } else {
                const std::int32_t r = queue(n, 1000, n.candidate.offset);
                if (live(id))
                    n.first = r;
            }
        } else if (n.candidate.kind == 2) {
            SndStreamStatus st{};
            if (SND_streamstatus(n.player, &st) == SND_OK && st.active == 0) {
                // Every request ended between two passes: the file gave
                // nothing (it could not be opened). Queueing it again each
                // pass would only fail again; the stream ends.
                release(n);
                i = next;
                continue;
            }
            // One body is added a pass: a stream with one active request reaches kRequests after
            // two passes, if none ends meanwhile.
            if (st.active > 0 && st.active < kRequests)
                queue(n, 0, n.candidate.loop);
        }
        // The lock was released: a node taken meanwhile ends this pass.
        if (!live(id))
            break;
        i = next;
    }
    // Cleared before the deferred ticks run, as STREAMER_busy would otherwise still ask for ticks
    // to be counted. The ticks run under the lock.
    gBusy = false;
    for (; gDeferred > 0; --gDeferred)
        SND_banktick();
    SND_unlock();
}

bool STREAMER_busy() {
    return gBusy;
}

void STREAMER_defertick() {
    ++gDeferred;
}
