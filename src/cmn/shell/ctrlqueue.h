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

// The input layer's packet fill: (packet, 1) writes the state message at byte
// 0 and moves at most one posted chain to byte 104 (setting bit 7 of the first
// message when it did).
using CtrlFillFn = void (*)(std::uint8_t* packet, std::int32_t flag);
void CTRL_SetFillCallback(CtrlFillFn fill);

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

// Installed by the in-game menus.
struct CtrlPauseCallbacks {
    void (*pauseopen)(std::int32_t level);
    void (*resumea)();
    void (*resumeb)();
    void (*pauseaction)(std::int32_t value);
};
void CTRL_SetPauseCallbacks(const CtrlPauseCallbacks& callbacks);

// What the commands do to the match, installed by the game at start-up; a
// null entry is skipped. side is 0 or 1.
struct CtrlGameHooks {
    void (*sidechangedlines)(int side);     // in-game menus, before a line change
    bool (*linechangeblocked)();            // clock stopped or shoot-out running
    void (*setline)(int side, int line);    // puts line 0..4 on the ice
    void (*pulledgoalie)(int side);         // the pulled-goalie toggle (sets bit 11)
    void (*coachcall)(int side, int call);  // strategy call 0, 2, 1, 3 for codes 8..11
    bool (*replayplaying)();                // an automatic replay is playing
    void (*pausehook)(std::int32_t level);  // the match flow's pause hook
    void (*resumehook)(std::int32_t level); // the match flow's resume hook
    void (*onlinepausereset)();             // online slot table and menu request
    void (*menureply)(const std::uint8_t* payload4);
    void (*strategyword)(int side, std::uint32_t word);
    void (*optionword)(std::uint32_t word);  // replaces the match option word
    std::uint32_t* (*controlword)(int side); // the side's control word
    void (*reapplysliders)(int side);
    void (*coachbit20)(int side, bool on);
    void (*setuprecord)(int side, const std::uint8_t* data65); // then the goalie choice
    void (*assignment)(const std::uint8_t* data28);            // stores it, tells the menus
    std::int32_t (*sidecontrollers)(int side);                 // controllers assigned to the side
    void (*simtimeset)(std::int32_t t); // remote input source and the flow's hook
    void (*tutorial)(const std::uint8_t* payload, std::int32_t length);
    void (*aituning)(const std::uint8_t* data16);
};
void CTRL_SetGameHooks(const CtrlGameHooks* hooks);
