// Stream players: files or memory images queued on a player are read in
// chunks by the player's ring, their headers give the format, and their data
// blocks feed one playing sound through the player's stream voice, request
// after request without a gap. A format change waits until the sound drains.
#pragma once

#include "lib/sound/region.h"
#include "lib/sound/strm.h"

#include <cstdint>

struct SndStreamStatus {
    std::int32_t active;   // active request count
    std::int32_t head;     // the head request's handle, -1 none
    std::int32_t buffered; // milliseconds of data in the ring
};

struct SndRequestStatus {
    std::int32_t state;     // 0 queued, 1 started, 2 the playing head, 3 finished or unknown
    std::int32_t played;    // ms
    std::int32_t remaining; // ms
    std::int32_t queued;    // ms handed to the voice and not yet played
};

int SND_defaultstreamconfig(SndPlayParams* params);
std::uint32_t SND_streambuffersize(int requests, int blocks);
int SND_createstream(const SndPlayParams& params, int requests, int blocks, void* memory,
                     std::uint32_t size);
int SND_createstreamex(const SndPlayParams& params, int requests, int blocks, void* memory,
                       std::uint32_t size, StrmConsumer* ring, bool external);
int SND_playstream(int player, int prebuffer, const char* file, std::uint32_t offset);
// kind 0: source is a file name and offset its start; kind 1: a memory image
// and offset its length (0: measured up to its end chunk, for trusted images).
int SND_queuestream(int player, int prebuffer, const void* source, std::uint32_t offset, int kind);
int SND_stopstream(int player);
int SND_destroystream(int player);
int SND_streamstatus(int player, SndStreamStatus* out);
int SND_requeststatus(std::int32_t request, SndRequestStatus* out);
int SND_setstreamvolume(int player, int level);
int SND_setstreammix(int player, int volume);
int SND_fadestream(int player, int time, int volume);
int SND_setstreampitch(int player, int factor); // 4.12, at most 0x4000
int SND_setstreampan(int player, int angle, int elevation);
int SND_setstreamstretch(int player, int factor);
int SND_setstreamsend(int player, int index, int level);
int SND_setstreamlowpass(int player, int hz);
int SND_setstreamhighpass(int player, int hz);
int SND_setstreamthreshold(int player, std::uint32_t bytes);
// The player's ring (tests settle it before a service tick).
StrmConsumer* SND_streamring(int player);
// The stream service routine (runs periodically while players exist).
void SND_servicestreams();
// Delivers the stream voices' queued releases and consumed-sample reports;
// the renderer runs it after every render pass (under the library lock).
void SND_flushstreams();
