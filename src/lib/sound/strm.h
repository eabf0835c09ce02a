// The stream ring: a circular buffer in caller memory that the asynchronous
// file system fills with chunks ({u32 tag, u32 size, payload}, little-endian)
// from queued files or memory images, handing each chunk to the consumer its
// tag selects. Chunks are never split across the wrap.
#pragma once

#include "lib/platform/threads/critsec.h"

#include <cstdint>

constexpr std::uint32_t STRM_TAG = 0x4D525453; // "STRM"
constexpr std::uint32_t STRM_WRAP = 0xFFFFFFFFu;
constexpr std::uint32_t STRM_FREE = 0xFFFFFFFEu;
constexpr std::uint32_t STRM_MINDATA = 6144;
constexpr std::uint32_t STRM_ENDSIZE = 1u << 24;

enum : std::uint32_t {
    STRMREQ_FREE = 0,
    STRMREQ_QUEUED = 1,
    STRMREQ_READING = 2,
    STRMREQ_DONE = 3,
    STRMREQ_CANCELLED = 4,
};

struct StrmRing;

struct StrmRequest {
    std::uint32_t id;
    std::uint32_t state;
    std::int32_t prev;
    std::int32_t next;  // also chains the free list
    std::uint32_t kind; // 0 file, 1 memory image (also a failed open's end chunk)
    char name[260];
    const std::uint8_t* image;
    std::uint32_t offset; // file: start offset; image: length
    std::uint32_t endtag;
    std::uint32_t start; // ring offset where the request's data begins
    std::uint8_t endchunk[8];
};

struct StrmFilter {
    std::uint32_t mask;
    std::uint32_t value;
    std::int32_t consumer;
};

struct StrmConsumer {
    StrmRing* ring; // first word: the ring
    std::int32_t number;
    std::uint32_t waiting;
    std::uint32_t next; // ring offset of the next chunk
};

struct StrmRing {
    std::uint32_t tag;
    CritSec lock;
    StrmRequest* requests;
    std::int32_t requestcount;
    StrmFilter* filters;
    std::int32_t filtercount;
    StrmConsumer* consumers;
    std::int32_t consumercount;
    std::uint8_t* data;      // data start, 64-byte aligned; positions are offsets from it
    std::uint32_t wrapstart; // where data continues after a wrap marker
    std::uint32_t dataend;   // size of the data area
    std::uint32_t state;     // 0 idle, 1 filling, 2 waiting for room
    std::int32_t normalpriority;
    std::int32_t urgentpriority;
    std::uint32_t threshold;
    bool urgent;
    std::uint32_t filled;
    std::uint32_t reader, scan, fill;
    std::int32_t head, current, tail, freelist;
    char openname[260];
    std::int32_t file;
    std::uint32_t progress;
    std::uint32_t pendingop;
    std::int32_t inflight; // file operations or copies not yet completed
    std::uint32_t lastread;
    std::uint32_t piece;
    bool ended; // the current request's end chunk has been classified
};

std::uint32_t STRM_memoryneeded(int requests, int filters, int consumers);
StrmConsumer* STRM_create(int requests, int filters, int consumers, void* memory,
                          std::uint32_t size);
std::uint32_t STRM_queuefile(StrmConsumer* handle, const char* name, std::uint32_t offset,
                             std::uint32_t endtag);
std::uint32_t STRM_queuememory(StrmConsumer* handle, const void* image, std::uint32_t length,
                               std::uint32_t endtag);
std::uint8_t* STRM_nextchunk(StrmConsumer* consumer);
void STRM_releasechunk(StrmConsumer* consumer, void* chunk);
std::uint32_t STRM_pending(StrmConsumer* consumer);
std::uint32_t STRM_state(StrmConsumer* handle);
std::uint32_t STRM_capacity(StrmConsumer* handle);
void STRM_setthreshold(StrmConsumer* handle, std::uint32_t bytes);
void STRM_cancel(StrmConsumer* handle, std::uint32_t id);
void STRM_stop(StrmConsumer* handle);
void STRM_destroy(StrmConsumer* handle);
// Waits until no read of the ring is in flight (the cooperative tasks do not run).
void STRM_settle(StrmConsumer* handle);

// Queries the sound library does not use but tests and tools observe.
std::uint32_t STRM_requeststate(StrmConsumer* handle, std::uint32_t id);
std::uint32_t STRM_filled(StrmConsumer* handle);
bool STRM_urgent(StrmConsumer* handle);
std::uint32_t STRM_piecesize(StrmConsumer* handle);
// Sets filter `index` while the ring is idle; the last filter stays {0, 0}.
bool STRM_setfilter(StrmConsumer* handle, int index, std::uint32_t mask, std::uint32_t value,
                    std::int32_t consumer);
StrmConsumer* STRM_consumer(StrmConsumer* handle, int number);
