// The controller command queue: pads, in-game menus and the online peer post
// command chains; a packet thread gathers them with the controllers' state
// into one 208-byte packet about every 33 ms; the frame loop takes due
// packets one by one and applies each packet's commands before its tick.
//
// Command message: u8 length (header included), u8 flags (bit 0 side 0,
// bit 1 side 1, bit 7 another message follows), u8 command 2..27, u8 zero,
// then the payload.
#pragma once

#include <atomic>
#include <cstdint>

constexpr std::int32_t CTRL_PACKETSIZE = 208;
constexpr std::int32_t CTRL_STATESIZE = 104; // the controllers' state message opens every packet
constexpr std::int32_t CTRL_PACKETS = 8;

enum : std::uint8_t {
    CTRL_SIDE0 = 0x01,
    CTRL_SIDE1 = 0x02,
    CTRL_CHAIN = 0x80,
};

// Posting ring ("CTRL Q"). A chain is stored whole; a zero byte at the write
// offset means the next chain starts at offset 0.
struct CtrlRing {
    std::atomic<std::uint32_t> lock; // 0 free, 1 held
    std::int32_t capacity;           // bytes
    std::atomic<std::int32_t> write;
    std::atomic<std::int32_t> read;
    std::uint8_t* buffer; // capacity + 4 bytes
};

CtrlRing* CTRL_CreateRing(std::int32_t capacity);
void CTRL_DestroyRing(CtrlRing* ring);

// Length of a well-formed chain that lies within size bytes, else 0: every
// message at least 4 bytes and inside the chain, its payload as long as its
// command needs, the chain no longer than a packet.
std::int32_t CTRL_CheckChain(const std::uint8_t* chain, std::int32_t size);
// The chain's length following bit 7 (0 for a malformed chain).
std::int32_t CTRL_MessageLength(const std::uint8_t* chain);
// First message of the chain with the command and a side bit, or null.
const std::uint8_t* CTRL_FindCommand(std::uint8_t code, const std::uint8_t* chain);

// Appends a chain of size bytes at most; 1 when stored, 0 when the ring is
// full or the chain malformed (the ring is then unchanged).
std::int32_t CTRL_PostMessage(CtrlRing* ring, const std::uint8_t* chain, std::int32_t size);
// Copies the next chain into buffer; limit 0 = a packet's size. Returns its
// length, 0 when the ring is empty or the chain is longer than limit (then
// nothing is copied or consumed). With consume false the chain stays.
std::int32_t CTRL_PopMessage(CtrlRing* ring, std::uint8_t* buffer, std::int32_t limit,
                             bool consume);

// The packet thread's fill of each packet it produces, under the queue's
// lock. The input layer installs its own at start-up: (packet, 1) writes the
// state message at byte 0 and moves at most one posted chain to byte 104
// (setting bit 7 of the first message when it did). The default leaves the
// packet as the thread prepared it (zeroed while the game runs).
class CtrlFill {
public:
    virtual ~CtrlFill() = default;
    virtual void FillPacket(std::uint8_t* packet, std::int32_t flag) { (void)packet, (void)flag; }
};
void CTRL_SetFill(CtrlFill* fill); // nullptr restores the default

// Where the frame loop's packets come from. The default is the packet thread,
// paced by the platform timer; a free-running source fills one packet in the
// caller's thread whenever it is asked after a miss, so each frame runs
// exactly one tick as fast as it computes.
class CtrlPacketSource {
public:
    virtual ~CtrlPacketSource() = default;
    virtual void Start();
    virtual void Stop();
    // Copies the next due packet into current (null: the queue's own); 1 when
    // one was delivered.
    virtual std::int32_t PacketDue(std::uint8_t* current);
};
void CTRL_SetPacketSource(CtrlPacketSource* source); // nullptr restores the packet thread
CtrlPacketSource& CTRL_FreeRunningSource();

void CTRL_StartGame();
void CTRL_StopGame();
// Teardown: stops the packet thread and forgets the delivery schedule.
void CTRL_Reset();
std::int32_t CTRL_NextPacketDue(std::uint8_t* current);
std::int32_t CTRL_IsIdle();
// The packet thread's work: produce one packet if the ring has room.
void CTRL_ProducePacket();
// The producer speed callback: sleep 33.3333 / speed ms between packets.
void CTRL_SetProducerSpeed(float speed);
std::int32_t CTRL_GetProducerSleep();
std::int32_t CTRL_GetPacketTime(); // the copy taken at delivery: the post-tick input time
// The packet CTRL_ApplyCommands reads; the frame loop hands it to the packet-due
// callback, the online layer fills it from the lockstep queue.
std::uint8_t* CTRL_CurrentPacket();

void CTRL_ApplyCommands();
bool CTRL_IsPauseRequested();
void CTRL_SetPauseLevel(std::int32_t level);
std::int32_t CTRL_GetPauseLevel();
// Run by the frame loop while a pause is requested.
void CTRL_CountdownUnpause();
void CTRL_ResetPause();
std::int32_t CTRL_GetSideControllerCount(std::int32_t side);
bool CTRL_SideHasController(std::int32_t side);
void CTRL_RecountControllers();

// What the pause commands do to the in-game menus, which sit above the
// queue. The default does nothing (no menu is open); the menus install theirs.
class CtrlMenus {
public:
    virtual ~CtrlMenus() = default;
    virtual void PauseOpen(std::int32_t level) { (void)level; }
    virtual void ResumeA() {}
    virtual void ResumeB() {}
    virtual void PauseAction(std::int32_t value) { (void)value; }
    // The match flow asks the menus for a pause (2 the intermission, 3 the
    // end of the match) where the connection shows them.
    virtual void RequestPause(std::int32_t level) { (void)level; }
};
CtrlMenus& CTRL_Menus();
void CTRL_SetMenus(CtrlMenus* menus); // nullptr restores the default

// What the commands do to the match, which sits above the queue. side is 0
// or 1. The default, while no match is connected, changes nothing and counts
// no controllers; the program connects the match's at start-up.
class CtrlMatch {
public:
    virtual ~CtrlMatch() = default;
    virtual void SideChangedLines(int side) { (void)side; } // in-game menus, before a line change
    virtual bool LineChangeBlocked() { return false; }      // clock stopped or shoot-out running
    virtual void SetLine(int side, int line) { (void)side, (void)line; } // line 0..4 on the ice
    virtual void PulledGoalie(int side) { (void)side; } // the pulled-goalie toggle (sets bit 11)
    virtual void CoachCall(int side, int call) { (void)side, (void)call; } // 0, 2, 1, 3 for 8..11
    virtual bool ReplayPlaying() { return false; } // an automatic replay is playing
    virtual void PauseHook(std::int32_t level) { (void)level; }
    virtual void ResumeHook(std::int32_t level) { (void)level; }
    virtual void OnlinePauseReset() {} // online slot table and menu request
    virtual void MenuReply(const std::uint8_t* payload4) { (void)payload4; }
    virtual void StrategyWord(int side, std::uint32_t word) { (void)side, (void)word; }
    virtual void OptionWord(std::uint32_t word) { (void)word; } // replaces the match option word
    virtual std::uint32_t* ControlWord(int side) { // the side's control word, null: none
        (void)side;
        return nullptr;
    }
    virtual void ReapplySliders(int side) { (void)side; }
    virtual void CoachBit20(int side, bool on) { (void)side, (void)on; }
    // The side's set-up record, then the goalie choice.
    virtual void SetupRecord(int side, const std::uint8_t* data65) { (void)side, (void)data65; }
    virtual void Assignment(const std::uint8_t* data28) {
        (void)data28;
    }                                                // stores it, tells the menus
    virtual std::int32_t SideControllers(int side) { // controllers assigned to the side
        (void)side;
        return 0;
    }
    virtual void SimTimeSet(std::int32_t t) { (void)t; } // remote input source and the flow's hook
    virtual void Tutorial(const std::uint8_t* payload, std::int32_t length) {
        (void)payload, (void)length;
    }
    virtual void AITuning(const std::uint8_t* data16) { (void)data16; }
};
void CTRL_SetMatch(CtrlMatch* match); // nullptr restores the default
