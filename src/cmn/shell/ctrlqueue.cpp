/*
 * Carries commands to the match in two stages. Posters append chains to a byte ring, from which
 * the installed fill moves them into packets. The packet thread builds packets in a ring of eight
 * slots under g_cs and publishes each by moving g_write; PacketDue copies the next one out when
 * the timer allows. CTRL_ApplyCommands then checks the packet in g_current and hands its messages
 * to the match, the menus or the pause state. CTRL_StartGame must come first, as neither source
 * delivers anything before it.
 */
#include "cmn/shell/ctrlqueue.h"

#include "cmn/shell/gametimer.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "sys/thread.h"

#include <cmath>
#include <cstring>

namespace {

// Payload bytes each command needs; commands not listed carry none.
std::int32_t payloadneeded(std::uint8_t code) {
    // These are minimums without the 4-byte header: a message with command 22 needs a length byte
    // of at least 69, and a longer payload passes too.
    switch (code) {
    case 14:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 24:
        return 4;
    case 22:
        return 65;
    case 23:
        return 28;
    case 27:
        return 16;
    default:
        return 0;
    }
}

// Packet ring and queue state.
std::uint8_t g_packets[CTRL_PACKETS][CTRL_PACKETSIZE];
std::atomic<std::int32_t> g_write{0}; // last packet produced
std::atomic<std::int32_t> g_read{0};  // last packet delivered
// While this is 0 the packet thread may still be alive; it just publishes nothing.
std::atomic<std::int32_t> g_running{0};
std::atomic<std::int32_t> g_threadstarted{0};
std::atomic<bool> g_produced{false}; // a packet was produced since the last stop
THREAD g_thread{};
CritSec g_cs;
std::atomic<std::int32_t> g_sleepms{33};
std::int32_t g_nextdue = 0; // platform ticks
std::int32_t g_delivered = 0;
std::atomic<std::int32_t> g_packettime{0};
std::int32_t g_packettimecopy = 0;
std::uint8_t g_current[CTRL_PACKETSIZE];
CtrlFill g_nofill;
std::atomic<CtrlFill*> g_fill{&g_nofill};

// Pause state.
std::int32_t g_pauselevel = 0;
// The level that was in force when the resume began, kept for ResumeHook because g_pauselevel is
// already 0 by then.
std::int32_t g_savedpause = 0;
// Calls of CTRL_CountdownUnpause left until ResumeHook runs, 0 when no resume is pending.
std::int32_t g_unpause = 0;
CtrlMenus g_nomenus;
CtrlMenus* g_menus = &g_nomenus;
CtrlMatch g_nomatch;
CtrlMatch* g_match = &g_nomatch;

std::uint8_t g_controllers[2];

void zeroring() {
    std::memset(g_packets, 0, sizeof g_packets);
    g_write.store(0);
    g_read.store(0);
}

// Looks at the first message's flags alone: without a side bit there, the packet counts as empty.
bool emptypacket(const std::uint8_t* packet) {
    return (packet[1] & (CTRL_SIDE0 | CTRL_SIDE1)) == 0;
}

void packetthread() {
    sys::current_thread_set_name("hockey-ctrlq");
    while (g_threadstarted.load(std::memory_order_acquire)) {
        CTRL_ProducePacket();
        THREAD_sleep(std::uint32_t(g_sleepms.load()));
    }
}

// The exchange lets a second call return at once. The thread may still be inside
// CTRL_ProducePacket, so its exit is awaited before the lock it uses is deleted.
void stopthread() {
    if (!g_threadstarted.exchange(0))
        return;
    THREAD_waitexit(&g_thread, 0);
    THREAD_close(&g_thread);
    CRITSEC_delete(&g_cs);
}

} // namespace

CtrlRing* CTRL_CreateRing(std::int32_t capacity) {
    if (capacity <= 0)
        return nullptr;
    // The 4 extra zero bytes are needed because write may come to rest exactly at capacity: the
    // reader then finds a 0 at buffer[capacity] and goes on at offset 0.
    auto* buffer = static_cast<std::uint8_t*>(MEM_alloc("CTRL Q", std::size_t(capacity) + 4, 9));
    if (!buffer)
        return nullptr;
    std::memset(buffer, 0, std::size_t(capacity) + 4);
    CtrlRing* ring = new CtrlRing;
    ring->lock.store(0);
    ring->capacity = capacity;
    ring->write.store(0);
    ring->read.store(0);
    ring->buffer = buffer;
    return ring;
}

void CTRL_DestroyRing(CtrlRing* ring) {
    if (!ring)
        return;
    MEM_delete(ring->buffer);
    delete ring;
}

// Walks the messages by their length bytes and returns the sum. A message of 8 bytes with bit 7
// set, followed by one of 4 without it, gives 12. The minimum length of 4 also guarantees that the
// walk moves on and ends.
std::int32_t CTRL_CheckChain(const std::uint8_t* chain, std::int32_t size) {
    if (!chain)
        return 0;
    if (size > CTRL_PACKETSIZE)
        size = CTRL_PACKETSIZE;
    std::int32_t at = 0;
    for (;;) {
        if (size - at < 4)
            return 0;
        const std::uint8_t* m = chain + at;
        std::int32_t length = m[0];
        if (length < 4 || length > size - at || length - 4 < payloadneeded(m[2]))
            return 0;
        at += length;
        if (!(m[1] & CTRL_CHAIN))
            return at;
    }
}

std::int32_t CTRL_MessageLength(const std::uint8_t* chain) {
    return CTRL_CheckChain(chain, CTRL_PACKETSIZE);
}

// A message with the right code but no side bit is passed over, just as CTRL_ApplyCommands passes
// over it.
const std::uint8_t* CTRL_FindCommand(std::uint8_t code, const std::uint8_t* chain) {
    if (!CTRL_CheckChain(chain, CTRL_PACKETSIZE))
        return nullptr;
    for (const std::uint8_t* m = chain;; m += m[0]) {
        if (m[2] == code && (m[1] & (CTRL_SIDE0 | CTRL_SIDE1)))
            return m;
        if (!(m[1] & CTRL_CHAIN))
            return nullptr;
    }
}

std::int32_t CTRL_PostMessage(CtrlRing* ring, const std::uint8_t* chain, std::int32_t size) {
    if (!ring)
        return 0;
    std::int32_t length = CTRL_CheckChain(chain, size);
    if (length == 0) {
        PRINT(PRINT_ALERT, "CTRL_PostMessage - MALFORMED COMMAND CHAIN REFUSED\n");
        return 0;
    }
    // The lock keeps posters apart from each other; a waiting one gives up its time slice instead
    // of spinning hard.
    while (ring->lock.exchange(1, std::memory_order_acquire))
        THREAD_sleep(0);
    std::int32_t w = ring->write.load(std::memory_order_relaxed);
    std::int32_t r = ring->read.load(std::memory_order_acquire);
    std::int32_t at = -1;
    // Free space is the tail from write to capacity, or else the front up to read. With capacity
    // 100, write 90 and read 40, a 20-byte chain does not fit in the 10 bytes left, so a 0 goes to
    // offset 90, the chain to 0 and write becomes 20. One byte before read is left free, since
    // write equal to read would mean an empty ring.
    if (w >= r) {
        if (ring->capacity - w >= length)
            at = w;
        else if (r - 1 >= length) {
            ring->buffer[w] = 0; // the next chain starts at 0
            at = 0;
        }
    } else if (r - w - 1 >= length) {
        at = w;
    }
    if (at >= 0) {
        std::memcpy(ring->buffer + at, chain, std::size_t(length));
        // Published after the copy: the reader takes no lock.
        ring->write.store(at + length, std::memory_order_release);
    }
    ring->lock.store(0, std::memory_order_release);
    return at >= 0 ? 1 : 0;
}

// Meant for a single reader, because read is moved without a lock. Even with consume false, read
// may move past a wrap mark, which loses no chain.
std::int32_t CTRL_PopMessage(CtrlRing* ring, std::uint8_t* buffer, std::int32_t limit,
                             bool consume) {
    if (!ring)
        return 0;
    std::int32_t r = ring->read.load(std::memory_order_relaxed);
    std::int32_t w = ring->write.load(std::memory_order_acquire);
    if (r == w)
        return 0;
    // No message has length 0, so a 0 here can only be the wrap mark.
    if (ring->buffer[r] == 0) {
        r = 0;
        ring->read.store(0, std::memory_order_release);
        if (r == w)
            return 0;
    }
    std::int32_t end = r < w ? w : ring->capacity;
    std::int32_t length = CTRL_CheckChain(ring->buffer + r, end - r);
    if (length == 0) {
        // Cannot happen for chains that went through CTRL_PostMessage.
        ring->read.store(w, std::memory_order_release);
        return 0;
    }
    if (limit <= 0)
        limit = CTRL_PACKETSIZE;
    if (length > limit)
        return 0;
    std::memcpy(buffer, ring->buffer + r, std::size_t(length));
    if (consume)
        ring->read.store(r + length, std::memory_order_release);
    return length;
}

void CTRL_SetFill(CtrlFill* fill) {
    g_fill.store(fill ? fill : &g_nofill);
}

void CTRL_ProducePacket() {
    // The lock exists only while the thread counts as started, so this test has to come before
    // entering it.
    if (!g_threadstarted.load())
        return;
    CRITSEC_enter(&g_cs);
    // When the next slot is the one at g_read the ring is full and nothing is filled, so at most 7
    // packets wait.
    std::int32_t candidate = (g_write.load(std::memory_order_relaxed) + 1) % CTRL_PACKETS;
    if (candidate != g_read.load(std::memory_order_acquire)) {
        bool running = g_running.load() != 0;
        std::uint8_t* packet = g_packets[candidate];
        if (running)
            std::memset(packet, 0, CTRL_PACKETSIZE);
        // The fill also runs while the game is stopped, but g_write then stays put and the slot is
        // filled again next time.
        g_fill.load()->FillPacket(packet, 1);
        if (running) {
            g_packettime.store(g_ZRVTimer.m_ms.Now());
            g_produced.store(true);
            g_write.store(candidate, std::memory_order_release);
        }
    }
    CRITSEC_leave(&g_cs);
}

void CTRL_SetProducerSpeed(float speed) {
    // Speed 2 gives 17 ms and speed 0.5 gives 67 ms; zero or a negative speed keeps the former
    // sleep and avoids the division.
    if (speed > 0.0f)
        g_sleepms.store(std::int32_t(std::lround(33.3333f / speed)));
}

std::int32_t CTRL_GetProducerSleep() {
    return g_sleepms.load();
}
std::int32_t CTRL_GetPacketTime() {
    return g_packettimecopy;
}
std::uint8_t* CTRL_CurrentPacket() {
    return g_current;
}

namespace {

// Delivers on every other call: the frame loop asks until it is told no, so
// each frame gets exactly one packet.
class FreeRunningSource : public CtrlPacketSource {
public:
    void Start() override {
        g_running.store(1);
        delivered_ = false;
    }
    void Stop() override { g_running.store(0); }
    std::int32_t PacketDue(std::uint8_t* current) override {
        if (!g_running.load() || delivered_) {
            delivered_ = false;
            return 0;
        }
        std::uint8_t* packet = current ? current : g_current;
        // A fill may write nothing, as the default does; without the clearing, the previous
        // packet's commands would be applied again.
        std::memset(packet, 0, CTRL_PACKETSIZE);
        g_fill.load()->FillPacket(packet, 1);
        g_packettimecopy = g_ZRVTimer.m_ms.Now();
        ++g_delivered;
        delivered_ = true;
        return 1;
    }

private:
    bool delivered_ = false;
};

CtrlPacketSource g_threadsource;
FreeRunningSource g_freerunning;
CtrlPacketSource* g_source = &g_threadsource;

} // namespace

void CTRL_SetPacketSource(CtrlPacketSource* source) {
    g_source = source ? source : &g_threadsource;
}

CtrlPacketSource& CTRL_FreeRunningSource() {
    return g_freerunning;
}

void CTRL_StartGame() {
    g_source->Start();
}

void CTRL_StopGame() {
    g_source->Stop();
}

std::int32_t CTRL_NextPacketDue(std::uint8_t* current) {
    return g_source->PacketDue(current);
}

// The thread is created once and survives Stop, so a later start merely raises g_running.
void CtrlPacketSource::Start() {
    if (g_running.load())
        return;
    if (!g_threadstarted.load()) {
        CRITSEC_init(&g_cs);
        // Both the lock and this flag must be ready before the thread exists: its loop ends at
        // once when it sees 0, and its first packet enters the lock.
        g_threadstarted.store(1);
        g_thread = THREAD{};
        if (!THREAD_create(&g_thread, packetthread, nullptr, 0, 1)) {
            g_threadstarted.store(0);
            CRITSEC_delete(&g_cs);
            REPORT_error("CTRL_StartGame - FAILED TO CREATE PACKET THREAD.\n");
            return;
        }
        EXITFUNC_add(stopthread);
        g_ZRVTimer.SetSpeedCallback(CTRL_SetProducerSpeed);
    }
    // The packet thread fills the ring under the lock, also while stopped.
    CRITSEC_enter(&g_cs);
    if (!g_produced.load())
        zeroring();
    g_running.store(1);
    CRITSEC_leave(&g_cs);
}

// Changing the flag, the ring and g_produced under the lock means that a packet is either
// published before the ring is cleared or not at all.
void CtrlPacketSource::Stop() {
    if (!g_running.load())
        return;
    CRITSEC_enter(&g_cs);
    g_running.store(0);
    zeroring();
    g_produced.store(false);
    CRITSEC_leave(&g_cs);
}

// With the delivered count back at 0, the early-game rules of PacketDue hold again for the next
// ten packets.
void CTRL_Reset() {
    stopthread();
    EXITFUNC_remove(stopthread);
    g_delivered = 0;
    g_nextdue = 0;
}

std::int32_t CTRL_IsIdle() {
    return g_running.load() ? 0 : 1;
}

std::int32_t CtrlPacketSource::PacketDue(std::uint8_t* current) {
    std::int32_t read = g_read.load(std::memory_order_relaxed);
    std::int32_t write = g_write.load(std::memory_order_acquire);
    if (read == write)
        return 0;
    std::int32_t b = (read + 1) % CTRL_PACKETS;
    std::int32_t now = TIMER_getcount();
    if (now - g_nextdue < 0) {
        // Early in a game, empty packets that are not due yet are dropped.
        if (g_delivered < 10) {
            // The newest packet stays even when it is empty. With read 0, write 3 and all three
            // empty, slots 1 and 2 are dropped and 3 remains.
            for (std::int32_t e = b; emptypacket(g_packets[e]) && e != write;
                 e = (e + 1) % CTRL_PACKETS)
                g_read.store(e, std::memory_order_release);
        }
        return 0;
    }
    // Normally the due time moves in fixed steps of 3, so a small delay is caught up: due at 300
    // and called at 304, the next is due at 303. More than 120 ticks late, or among the first ten
    // deliveries, the schedule restarts from now instead.
    if (now - g_nextdue > 120 || g_delivered < 10)
        g_nextdue = now + 2;
    else
        g_nextdue += 3;
    ++g_delivered;
    std::memcpy(current ? current : g_current, g_packets[b], CTRL_PACKETSIZE);
    g_read.store(b, std::memory_order_release);
    g_packettimecopy = g_packettime.load();
    return 1;
}

CtrlMenus& CTRL_Menus() {
    return *g_menus;
}
void CTRL_SetMenus(CtrlMenus* menus) {
    g_menus = menus ? menus : &g_nomenus;
}
void CTRL_SetMatch(CtrlMatch* match) {
    g_match = match ? match : &g_nomatch;
}

bool CTRL_IsPauseRequested() {
    return g_pauselevel != 0 || g_unpause != 0;
}
std::int32_t CTRL_GetPauseLevel() {
    return g_pauselevel;
}

// A request can only raise the level: 2 during 3 opens nothing, though it still cancels a pending
// resume. The level is stored before PauseOpen, so the menus already see the new one.
void CTRL_SetPauseLevel(std::int32_t level) {
    g_unpause = 0;
    if (level > g_pauselevel) {
        g_match->OnlinePauseReset();
        g_pauselevel = level;
        g_menus->PauseOpen(level);
    }
}

// CTRL_IsPauseRequested stays true during the countdown, and the second call after a resume brings
// it to 0 and runs the hook.
void CTRL_CountdownUnpause() {
    if (g_unpause <= 0)
        return;
    if (--g_unpause == 0)
        g_match->ResumeHook(g_savedpause);
}

// Drops the pause without calling the menus or ResumeHook.
void CTRL_ResetPause() {
    g_pauselevel = 0;
    g_unpause = 0;
}

std::int32_t CTRL_GetSideControllerCount(std::int32_t side) {
    return side == 0 || side == 1 ? g_controllers[side] : 0;
}

bool CTRL_SideHasController(std::int32_t side) {
    return CTRL_GetSideControllerCount(side) > 0;
}

void CTRL_RecountControllers() {
    for (int side = 0; side < 2; ++side)
        g_controllers[side] = std::uint8_t(g_match->SideControllers(side));
    // The counts above are already updated even when a control word is missing and the rest is
    // skipped.
    std::uint32_t* words[2] = {g_match->ControlWord(0), g_match->ControlWord(1)};
    if (!words[0] || !words[1])
        return;
    bool human[2] = {g_controllers[0] > 0, g_controllers[1] > 0};
    if (human[0] && human[1])
        return;
    for (int side = 0; side < 2; ++side) {
        if (human[side])
            continue;
        std::uint32_t& w = *words[side];
        // A side without controllers gets 0x200 if the other has none either, or if the other has
        // one of the 0x300 bits set. So with controllers on side 0 only and 0x100 in its word,
        // side 1 gets 0x200; with neither bit there, side 1 gets 0.
        bool aimed = !human[1 - side] || (*words[1 - side] & 0x300) != 0;
        w &= ~0x300u;
        if (aimed)
            w |= 0x200;
    }
}

namespace {

// Does nothing unless paused, so a repeated resume command has no effect.
void resume(void (CtrlMenus::*callback)()) {
    if (g_pauselevel == 0)
        return;
    g_savedpause = g_pauselevel;
    g_pauselevel = 0;
    (g_menus->*callback)();
    g_unpause = 2;
}

void mergecontrolword(int side, std::uint32_t payload) {
    std::uint32_t* word = g_match->ControlWord(side);
    if (!word)
        return;
    // These bits are replaced outright. The 0x300 bits follow after ReapplySliders, so the payload
    // has the last word on them.
    const std::uint32_t taken = 0x400 | 0x10000 | 0xFF;
    *word = (*word & ~taken) | (payload & taken);
    g_match->ReapplySliders(side);
    if ((*word ^ payload) & 0x300)
        *word = (*word & ~0x300u) | (payload & 0x300);
    // Bit 0x800 is not copied: a difference means that the state has to flip, which is left to the
    // match's toggle.
    if ((*word ^ payload) & 0x800)
        g_match->PulledGoalie(side);
    if ((*word ^ payload) & 0x100000) {
        *word = (*word & ~0x100000u) | (payload & 0x100000);
        g_match->CoachBit20(side, (payload & 0x100000) != 0);
    }
}

// Payloads are read without a length check, because CTRL_CheckChain has already enforced each
// command's minimum. Command 26 has none, so its length is passed along.
void apply(int side, std::uint8_t code, const std::uint8_t* payload, std::int32_t length) {
    CtrlMatch& m = *g_match;
    switch (code) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        m.SideChangedLines(side);
        if (!m.LineChangeBlocked())
            m.SetLine(side, code - 2);
        break;
    case 7:
        m.PulledGoalie(side);
        break;
    case 8:
    case 9:
    case 10:
    case 11: {
        static const int calls[4] = {0, 2, 1, 3};
        m.CoachCall(side, calls[code - 8]);
        break;
    }
    case 14: {
        std::int32_t level = std::int32_t(LE_load32(payload));
        // During an automatic replay only the hook hears of the level and no pause opens;
        // otherwise the hook gets 0 and the pause level is raised.
        if (m.ReplayPlaying()) {
            m.PauseHook(level);
        } else {
            m.PauseHook(0);
            CTRL_SetPauseLevel(level);
        }
        break;
    }
    case 15:
        resume(&CtrlMenus::ResumeA);
        break;
    case 16:
        if (g_pauselevel != 0)
            g_menus->PauseAction(std::int32_t(LE_load32(payload)));
        break;
    case 17:
        resume(&CtrlMenus::ResumeB);
        break;
    case 18:
        m.MenuReply(payload);
        break;
    case 19:
        m.StrategyWord(side, LE_load32(payload));
        break;
    case 20:
        m.OptionWord(LE_load32(payload));
        break;
    case 21:
        mergecontrolword(side, LE_load32(payload));
        break;
    case 22:
        m.SetupRecord(side, payload);
        break;
    case 23:
        m.Assignment(payload);
        // A new assignment can move controllers between the sides, so the counts and the bits
        // derived from them are refreshed after it.
        CTRL_RecountControllers();
        break;
    case 24:
        g_ZRVTimer.SetSimTime(std::int32_t(LE_load32(payload)));
        m.SimTimeSet(std::int32_t(LE_load32(payload)));
        break;
    case 26:
        m.Tutorial(payload, length);
        break;
    case 27:
        m.AITuning(payload);
        break;
    default: // 12, 13, 25 and unknown codes are ignored
        break;
    }
}

} // namespace

void CTRL_ApplyCommands() {
    // The whole packet is checked first: a malformed one applies nothing. A
    // zeroed packet (nothing was filled in) is simply empty.
    if (!CTRL_CheckChain(g_current, CTRL_PACKETSIZE)) {
        if (g_current[0] != 0)
            PRINT(PRINT_ALERT, "CTRL_ApplyCommands - MALFORMED PACKET DROPPED\n");
        return;
    }
    for (const std::uint8_t* m = g_current;; m += m[0]) {
        std::uint8_t flags = m[1];
        // Side 0 wins when both side bits are set, so the message is applied once. A message
        // without a side bit is skipped, but the walk goes on.
        if (flags & (CTRL_SIDE0 | CTRL_SIDE1))
            apply(flags & CTRL_SIDE0 ? 0 : 1, m[2], m + 4, m[0] - 4);
        if (!(flags & CTRL_CHAIN))
            break;
    }
}
