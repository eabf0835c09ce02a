// The interface streamer: a small pool of stream players on which the sound
// targets of banks play their stream candidates (one-shot streams, and
// looping streams whose loop body is queued again whenever a request record
// is free). A start takes a free node or steals the oldest one of lower
// priority. Its service runs periodically with the lock released around the
// file queueing; bank ticks that fall due meanwhile are deferred and run
// after it.
#pragma once

#include <cstdint>

// The nine sound parameters of a target, by number.
enum SndTargetParam {
    SNDPARAM_PITCH,     // 4.12
    SNDPARAM_STRETCH,   // 4.12
    SNDPARAM_LEVEL,     // 0..0x7FFF (a stream takes value / 256)
    SNDPARAM_PAN,       // 65536 = full circle
    SNDPARAM_ELEVATION, // -0x4000..0x3FFF
    SNDPARAM_SEND,      // 0..0x7FFF, used / 256
    SNDPARAM_LOWPASS,   // Hz, 0xFFFF unfiltered
    SNDPARAM_HIGHPASS,  // Hz, 0 off
    SNDPARAM_MIX,       // 0..0x7FFF, used / 256
    SNDPARAM_COUNT
};
// Values of the parameters when a target starts.
extern const std::int32_t SND_targetdefaults[SNDPARAM_COUNT];

// A stream candidate of a target (kind 1 one-shot, 2 looping).
struct SndStreamCandidate {
    std::uint8_t kind;
    std::uint8_t priority;
    std::uint32_t offset; // of the stream in the bank's stream file
    std::uint32_t loop;   // of the loop body (looping streams)
};

struct SndStreamerNode {
    std::int16_t next, previous; // node indexes, -1 none
    std::int32_t id;             // index in the low 7 bits, a serial above (30 bits)
    std::uint8_t priority;
    std::uint8_t started;
    std::uint8_t active;
    std::uint8_t held;
    std::uint32_t start_tick; // the library's service tick counter at allocation
    std::int32_t player;
    std::int32_t first;       // request handle of the stream's first part, -1
    std::int32_t first_total; // ms of the first part, once known
    SndStreamCandidate candidate;
    const char* path; // the bank's stream file
    std::uint32_t base;
    std::int32_t values[SNDPARAM_COUNT]; // as last applied to the player
};
// The memory handed to the streamer keeps 96 bytes per node before the players.
static_assert(sizeof(SndStreamerNode) <= 96);
constexpr std::uint32_t SND_STREAMERNODE = 96;

// Lays out `count` nodes and players in memory; the bytes of ring data area
// per stream, -10 before start, -5 for a bad count or size, or a stream
// player's error.
int SND_setstreambuffer(void* memory, std::uint32_t size, int count);
int SND_resetstreamer();

// The stream rows of the target operations. start: the node id, or -9 when
// no node is free or can be taken. values are the target's parameters
// (null: the defaults). report (2 words, may be null): remaining and
// elapsed milliseconds.
int STREAMER_start(const SndStreamCandidate& candidate, const char* path, std::uint32_t base,
                   const std::int32_t* values, std::int32_t* report);
int STREAMER_stop(int id);
int STREAMER_hold(int id);
int STREAMER_resume(int id);
// Applies changed values and fills the report; 0 once a one-shot has ended
// or a looping stream has no request left (its file could not be opened;
// the node is then free), or the node was taken, else 1.
int STREAMER_poll(int id, const std::int32_t* values, std::int32_t* report);
// The player of a live node, or -8.
int STREAMER_player(int id);

// The service (periodic): queues what the active nodes need.
void STREAMER_service();
// True while the service runs: bank ticks are then counted, not run.
bool STREAMER_busy();
void STREAMER_defertick();
