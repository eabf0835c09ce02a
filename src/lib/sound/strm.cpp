/*
 * Reads queued files and memory images into a ring of chunks and deals them to consumers by tag. A
 * request goes from queueRequest to startNext, which opens the file if needed; fillStep then reads
 * a piece or copies memory, classify marks whole chunks with their consumer, and complete asks for
 * more or starts the next request. Consumers take chunks with STRM_nextchunk and return them with
 * STRM_releasechunk, which restarts a reader that ran out of room. The state is 0 idle, 1 working
 * or 2 waiting for room, and changes under the ring's lock.
 */
#include "lib/sound/strm.h"

#include "lib/platform/files/filesys.h"
#include "lib/platform/threads/thread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

// Lock order: no file-system call is made while the ring's lock is held (the
// file system may run a completion, which takes the ring's lock, under its own).

namespace {

// Shared by the rings, so ids of different rings differ too until the counter wraps.
std::atomic<std::uint32_t> gSerial{0};

// A chunk's size field holds the size in its low 24 bits and, while the chunk waits, its
// consumer's number in the top 8.
constexpr std::uint32_t kSizeMask = 0x00FFFFFF;

std::uint32_t nextSerial() {
    std::uint32_t s = 0;
    // Serial 0 is skipped after a wrap, because with index 0 it would make id 0, which stands for
    // failure.
    while ((s & ~0xFFu) == 0)
        s = gSerial.fetch_add(256) + 256;
    return s & ~0xFFu;
}

std::uint32_t align64(std::uint32_t v) {
    return (v + 63) & ~63u;
}

std::uint32_t get32(const StrmRing* r, std::uint32_t pos) {
    std::uint32_t v;
    std::memcpy(&v, r->data + pos, 4);
    return v;
}

void put32(StrmRing* r, std::uint32_t pos, std::uint32_t v) {
    std::memcpy(r->data + pos, &v, 4);
}

// Once STRM_destroy has cleared the tag, calls with an old handle end here, as long as the memory
// has not been reused.
StrmRing* ringOf(StrmConsumer* handle) {
    if (!handle || !handle->ring || handle->ring->tag != STRM_TAG)
        return nullptr;
    return handle->ring;
}

struct Locked {
    explicit Locked(StrmRing* r) : ring(r) { CRITSEC_enter(&ring->lock); }
    ~Locked() { CRITSEC_leave(&ring->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    StrmRing* ring;
};

int readPriority(const StrmRing* r) {
    return r->urgent ? r->urgentpriority : r->normalpriority;
}

// The largest chunk that can always complete after a wrap.
std::uint32_t maxChunk(const StrmRing* r) {
    // With 65536 bytes of data and pieces of 8192 this is 57216.
    return r->dataend - 128 - r->piece;
}

// The caller holds the lock. The record keeps its id until it is used again, but its state reads
// free.
void unlinkRequest(StrmRing* r, int i) {
    StrmRequest& q = r->requests[i];
    if (q.prev >= 0)
        r->requests[q.prev].next = q.next;
    else
        r->head = q.next;
    if (q.next >= 0)
        r->requests[q.next].prev = q.prev;
    else
        r->tail = q.prev;
    if (r->current == i)
        r->current = -1;
    q.state = STRMREQ_FREE;
    q.prev = -1;
    q.next = r->freelist;
    r->freelist = i;
}

// Steps over the chunk (or wrap marker) at pos.
std::uint32_t stepChunk(const StrmRing* r, std::uint32_t pos) {
    if (get32(r, pos) == STRM_WRAP)
        return r->wrapstart;
    // At least 8, so that a zero size cannot hold the walk in place.
    return pos + std::max<std::uint32_t>(get32(r, pos + 4) & kSizeMask, 8);
}

// The next chunk of consumer c at or after pos.
std::uint32_t findChunk(const StrmRing* r, const StrmConsumer* c, std::uint32_t pos) {
    // Returns scan if there is none. Chunks already handed out have a cleared top byte and are
    // passed over.
    for (int guard = 0; pos != r->scan && guard < 1 << 20; ++guard) {
        const std::uint32_t tag = get32(r, pos);
        if (tag != STRM_WRAP && tag != STRM_FREE &&
            static_cast<int>(get32(r, pos + 4) >> 24) == c->number)
            return pos;
        pos = stepChunk(r, pos);
    }
    return pos;
}

// Frees every chunk still waiting for a consumer between from and to.
void dropWaiting(StrmRing* r, std::uint32_t from, std::uint32_t to) {
    for (int guard = 0; from != to && from != r->scan && guard < 1 << 20; ++guard) {
        const std::uint32_t tag = get32(r, from);
        const std::uint32_t raw = get32(r, from + 4);
        const int owner = static_cast<int>(raw >> 24);
        const std::uint32_t next = stepChunk(r, from);
        // Chunks already handed out have no owner here and stay in use until their consumer
        // releases them.
        if (tag != STRM_WRAP && tag != STRM_FREE && owner >= 1 && owner <= r->consumercount) {
            const std::uint32_t size = raw & kSizeMask;
            StrmConsumer& c = r->consumers[owner - 1];
            c.waiting -= std::min(c.waiting, size);
            r->filled -= std::min(r->filled, size);
            put32(r, from, STRM_FREE);
            put32(r, from + 4, size);
        }
        from = next;
    }
    for (int i = 0; i < r->consumercount; ++i) {
        StrmConsumer& c = r->consumers[i];
        // The consumer's next may have pointed at a chunk just freed.
        if (c.waiting)
            c.next = findChunk(r, &c, c.next);
    }
}

void startNext(StrmRing* r, int priority);
void fillStep(StrmRing* r, int priority);
void readDone(std::uint32_t handle, std::int32_t status, FileUserData user);

// Registers a queued file operation as the ring's pending one.
bool issue(StrmRing* r, std::uint32_t op, FileOpCallback callback) {
    if (!op)
        return false;
    {
        Locked l(r);
        // The handle and the count are stored before the callback is attached, since the callback
        // clears the one and gives back the other, and may run as soon as it is attached.
        r->pendingop = op;
        ++r->inflight;
    }
    FILESYS_callbackop(op, callback);
    return true;
}

// Whether the request startNext would take is still waiting to be read.
bool nextQueued(const StrmRing* r) {
    int i = r->current >= 0 ? r->current : r->head;
    if (i >= 0 && r->requests[i].state != STRMREQ_QUEUED)
        i = r->requests[i].next;
    return i >= 0 && r->requests[i].state == STRMREQ_QUEUED;
}

// Last step of a completion, after the chain has issued its next operation.
// A queueing or a stop that came after the chain had settled what to do but
// before this step saw a read in flight and left the start to it; so the
// last operation to end starts what is queued (or leaves a cancelled
// request's wait for room, which no release ends once a stop freed its
// chunks). Its count stays held meanwhile: no other thread starts it too.
void endInflight(StrmRing* r) {
    for (;;) {
        {
            Locked l(r);
            const bool idle = r->state == 0 && nextQueued(r);
            const bool stuck = r->state == 2 && r->current >= 0 &&
                               r->requests[r->current].state == STRMREQ_CANCELLED;
            if (r->inflight > 1 || !(idle || stuck)) {
                --r->inflight;
                return;
            }
            r->state = 1;
        }
        // If startNext put another operation in flight, the next turn finds a count above 1 and
        // gives back only this one.
        startNext(r, r->urgentpriority);
    }
}

// Classifies the chunks that have fully arrived; under the lock.
void classify(StrmRing* r) {
    StrmRequest& q = r->requests[r->current];
    while (!r->ended && r->fill - r->scan >= 8) {
        if (q.state == STRMREQ_CANCELLED) {
            // One free chunk covers what was read so the reader can skip it.
            const std::uint32_t end = std::max(align64(r->fill), align64(r->scan + 8));
            // With scan at 128 and fill at 1000 the chunk spans 128 to 1024, so the next request
            // begins on a 64-byte boundary.
            put32(r, r->scan, STRM_FREE);
            put32(r, r->scan + 4, end - r->scan);
            r->scan = r->fill = end;
            return;
        }
        std::uint32_t tag = get32(r, r->scan);
        std::uint32_t size = get32(r, r->scan + 4);
        // A size that is out of range, or too large to complete in this ring, ends the request:
        // the header is turned into an 8-byte end chunk.
        if (size < 8 || size >= STRM_ENDSIZE || size > maxChunk(r)) {
            tag = q.endtag;
            size = 8;
            put32(r, r->scan, tag);
        }
        if (r->fill - r->scan < size)
            return;
        const bool end = tag == q.endtag;
        // The end chunk takes up the padding to the next 64-byte boundary: at 1000 with size 8 it
        // grows to 24, and the next request starts at 1024.
        if (end)
            size = align64(r->scan + size) - r->scan;
        int consumer = 0;
        // Data tags equal to the ring's own markers would be read as markers:
        // such chunks are discarded.
        const bool marker = tag == STRM_WRAP || tag == STRM_FREE;
        // The first matching filter wins. Without a match, or with a consumer number out of range,
        // the chunk is freed on the spot.
        for (int i = 0; i < r->filtercount && !marker; ++i) {
            const StrmFilter& f = r->filters[i];
            if ((tag & f.mask) == f.value) {
                consumer = f.consumer;
                break;
            }
        }
        if (consumer < 1 || consumer > r->consumercount) {
            put32(r, r->scan, STRM_FREE);
            put32(r, r->scan + 4, size);
        } else {
            StrmConsumer& c = r->consumers[consumer - 1];
            put32(r, r->scan + 4, size | static_cast<std::uint32_t>(consumer) << 24);
            // If chunks are already waiting, next points at an older one and must stay.
            if (!c.waiting)
                c.next = r->scan;
            c.waiting += size;
            r->filled += size;
            if (r->filled >= r->threshold)
                r->urgent = false;
        }
        r->scan += size;
        if (end) {
            r->ended = true;
            r->fill = std::max(r->fill, r->scan);
        }
    }
}

// A read or copy of `bytes` finished; eof when the source ran out.
void complete(StrmRing* r, std::uint32_t bytes, bool eof) {
    bool more;
    {
        Locked l(r);
        StrmRequest& q = r->requests[r->current];
        r->progress += bytes;
        r->fill += bytes;
        classify(r);
        // A cancelled request is neither continued nor given an end chunk; startNext steps past
        // it.
        more = q.state != STRMREQ_CANCELLED && !r->ended && !eof;
        if (q.state != STRMREQ_CANCELLED && !more) {
            if (!r->ended) {
                // Ran out without an end chunk: the partial chunk becomes one.
                put32(r, r->scan, q.endtag);
                put32(r, r->scan + 4, 8);
                r->fill = r->scan + 8;
                classify(r);
            }
            q.state = STRMREQ_DONE;
        }
    }
    if (more)
        fillStep(r, r->urgentpriority - 1);
    else
        startNext(r, r->urgentpriority);
}

// Turns the current request into a copy of its own end chunk.
void endAtOnce(StrmRing* r) {
    {
        // A request whose file could not be opened still goes through the normal path and yields
        // an end chunk. Clearing openname keeps the failed name from counting as open.
        Locked l(r);
        StrmRequest& q = r->requests[r->current];
        std::memcpy(q.endchunk, &q.endtag, 4);
        const std::uint32_t eight = 8;
        std::memcpy(q.endchunk + 4, &eight, 4);
        q.kind = 1;
        q.image = q.endchunk;
        q.offset = 8;
        r->progress = 0;
        r->openname[0] = 0;
    }
    fillStep(r, r->urgentpriority);
}

void fillStep(StrmRing* r, int priority) {
    std::int32_t file = 0;
    std::uint32_t offset = 0;
    std::uint8_t* dest = nullptr;
    bool memory = false;
    std::uint32_t copied = 0;
    bool copiedAll = false;
    {
        Locked l(r);
        if (r->current < 0) {
            r->state = 0;
            return;
        }
        // Advance the reader over freed chunks, retiring requests it passes.
        auto retire = [r] {
            // A request is retired when the reader reaches the start of a later one that has
            // begun. The last begun request therefore keeps its record, and with it its state.
            while (r->head >= 0) {
                const int n = r->requests[r->head].next;
                if (n < 0 || r->requests[n].state == STRMREQ_QUEUED ||
                    r->reader != r->requests[n].start)
                    break;
                unlinkRequest(r, r->head);
            }
        };
        retire();
        // Stops at the first chunk that is waiting or handed out, so chunks released out of order
        // give no room until those before them are free.
        while (r->reader != r->scan) {
            const std::uint32_t tag = get32(r, r->reader);
            if (tag != STRM_FREE && tag != STRM_WRAP)
                break;
            r->reader = stepChunk(r, r->reader);
            retire();
        }
        StrmRequest& q = r->requests[r->current];
        const bool fromFile = q.kind == 0;
        std::int64_t room;
        if (r->reader > r->fill) {
            // 65 bytes are kept back so that an end chunk's padding of up to 63 bytes cannot carry
            // fill onto the reader, where a full ring would look empty.
            room = std::int64_t(r->reader) - r->fill - 65;
        } else {
            room = std::int64_t(r->dataend) - r->fill - 64;
            // Too little is left at the end for a piece, so reading goes on at the start of the
            // data, taking the partial chunk along because a chunk must be contiguous.
            if (room < r->piece) {
                const std::uint32_t partial = r->fill - r->scan;
                // Places the partial chunk so that fill lands on a 64-byte boundary: 100 bytes go
                // to 28, and the next read goes to 128.
                const std::uint32_t nw = fromFile ? (64 - partial % 64) % 64 : 0;
                const bool onMarker = r->reader == r->scan;
                if (!onMarker && nw + partial + (fromFile ? 64 : 0) >= r->reader) {
                    // STRM_releasechunk calls fillStep again once a chunk comes back.
                    r->state = 2;
                    return;
                }
                std::memmove(r->data + nw, r->data + r->scan, partial);
                // With the reader on the marker nothing live precedes it, so
                // the marker (which the moved bytes may cover) is not needed.
                if (!onMarker) {
                    // Written after the move, since it overwrites the first 8 bytes of the partial
                    // chunk's old place.
                    put32(r, r->scan, STRM_WRAP);
                    put32(r, r->scan + 4, 8);
                }
                // No chunk of the request has been classified yet, so its start moves along;
                // retire compares the reader with it.
                if (q.start == r->scan)
                    q.start = nw;
                r->wrapstart = nw;
                r->scan = nw;
                r->fill = nw + partial;
                if (onMarker) {
                    r->reader = nw;
                    room = std::int64_t(r->dataend) - r->fill - 64;
                } else {
                    room = std::int64_t(r->reader) - r->fill - 1;
                }
            }
        }
        if (room < r->piece) {
            r->state = 2;
            return;
        }
        r->state = 1;
        memory = !fromFile;
        if (memory) {
            // For memory requests offset is the image's length and progress the part already
            // copied.
            const std::uint32_t left = q.offset - std::min(q.offset, r->progress);
            copied = static_cast<std::uint32_t>(std::min<std::int64_t>(room, left));
            std::memcpy(r->data + r->fill, q.image + r->progress, copied);
            copiedAll = copied == left;
        } else {
            // Counted in flight before the lock is left, so a stop leaves
            // the positions to this read's completion.
            r->lastread = r->piece;
            ++r->inflight;
            file = r->file;
            offset = r->progress;
            dest = r->data + r->fill;
        }
    }
    if (memory) {
        // complete calls fillStep again, so a memory image is copied in the calling thread until
        // the ring is full or the image ends.
        complete(r, copied, copiedAll);
        return;
    }
    const std::uint32_t op = FILESYS_queueread(file, offset, dest, r->lastread, priority,
                                               reinterpret_cast<FileUserData>(r));
    if (op) {
        {
            Locked l(r);
            // Stored before the callback is attached; otherwise a finished read could be entered
            // here after readDone had cleared it.
            r->pendingop = op;
        }
        FILESYS_callbackop(op, readDone);
    } else {
        // A read that cannot be queued counts as the end of the source, and the count taken above
        // is given back.
        complete(r, 0, true);
        endInflight(r);
    }
}

void readDone(std::uint32_t handle, std::int32_t status, FileUserData user) {
    auto* r = reinterpret_cast<StrmRing*>(user);
    const std::uint32_t n = FILESYS_completeop(handle);
    std::uint32_t asked;
    {
        Locked l(r);
        r->pendingop = 0;
        asked = r->lastread;
    }
    // A failed read counts as 0 bytes. Fewer bytes than asked for mean the end of the file: 5000
    // of 8192 makes this the request's last read.
    const std::uint32_t got = status == FILEOP_DONE ? std::min(n, asked) : 0;
    complete(r, got, got < asked);
    endInflight(r);
}

void openDone(std::uint32_t handle, std::int32_t status, FileUserData user) {
    auto* r = reinterpret_cast<StrmRing*>(user);
    const std::uint32_t file = FILESYS_completeop(handle);
    bool cancelled;
    bool opened;
    {
        Locked l(r);
        r->pendingop = 0;
        r->file = status == FILEOP_DONE ? static_cast<std::int32_t>(file) : 0;
        opened = r->file != 0;
        // A fresh open reads from the request's start offset, as a reuse does.
        if (opened)
            r->progress = r->requests[r->current].offset;
        // A file opened for a cancelled request stays open; startNext uses it for a request with
        // the same name and closes it before opening another.
        cancelled = r->requests[r->current].state == STRMREQ_CANCELLED;
    }
    if (cancelled)
        startNext(r, r->urgentpriority);
    else if (!opened)
        endAtOnce(r);
    else
        fillStep(r, r->urgentpriority);
    endInflight(r);
}

void openNow(StrmRing* r, int priority) {
    char name[sizeof StrmRing::openname];
    {
        Locked l(r);
        // Copied so that the file system is called without the lock.
        std::memcpy(name, r->openname, sizeof name);
    }
    const std::uint32_t op =
        FILESYS_queueopen(name, 1, priority, reinterpret_cast<FileUserData>(r));
    if (!issue(r, op, openDone))
        endAtOnce(r);
}

void closeDone(std::uint32_t handle, std::int32_t, FileUserData user) {
    auto* r = reinterpret_cast<StrmRing*>(user);
    FILESYS_completeop(handle);
    {
        Locked l(r);
        r->pendingop = 0;
    }
    openNow(r, r->urgentpriority);
    endInflight(r);
}

void startNext(StrmRing* r, int priority) {
    std::int32_t oldfile = 0;
    bool reuse = false;
    bool memory = false;
    {
        Locked l(r);
        if (r->current < 0)
            r->current = r->head;
        if (r->current < 0) {
            r->state = 0;
            return;
        }
        // A current request that is done or cancelled gives way to the next in the list; with none
        // it stays current, so that a later one is found through its link.
        if (r->requests[r->current].state != STRMREQ_QUEUED) {
            const int n = r->requests[r->current].next;
            if (n < 0) {
                r->state = 0;
                return;
            }
            r->current = n;
        }
        StrmRequest& q = r->requests[r->current];
        q.start = r->scan;
        q.state = STRMREQ_READING;
        // Bytes read beyond the previous request's end chunk are dropped here and overwritten.
        r->fill = r->scan;
        r->ended = false;
        r->progress = 0;
        r->state = 1;
        memory = q.kind != 0;
        if (!memory) {
            // A following request for the same file only needs its offset, which saves a close and
            // an open.
            reuse = r->file && std::strcmp(q.name, r->openname) == 0;
            if (reuse) {
                r->progress = q.offset;
            } else {
                std::memcpy(r->openname, q.name, sizeof r->openname);
                oldfile = r->file;
                r->file = 0;
            }
        }
    }
    if (memory || reuse) {
        {
            Locked l(r);
            if (reuse)
                r->progress = r->requests[r->current].offset;
        }
        fillStep(r, priority);
        return;
    }
    // The new file is opened by closeDone once the old one is closed; if the close cannot be
    // queued, it is opened at once.
    if (oldfile &&
        issue(r, FILESYS_queueclose(oldfile, priority, reinterpret_cast<FileUserData>(r)),
              closeDone))
        return;
    openNow(r, priority);
}

std::uint32_t queueRequest(StrmConsumer* handle, std::uint32_t kind, const char* name,
                           const void* image, std::uint32_t offset, std::uint32_t endtag) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return 0;
    std::uint32_t id;
    bool start;
    {
        Locked l(r);
        const int i = r->freelist;
        if (i < 0)
            return 0;
        StrmRequest& q = r->requests[i];
        r->freelist = q.next;
        // The index takes the low 8 bits: record 2 with serial 0x300 gives 0x302.
        id = static_cast<std::uint32_t>(i) | nextSerial();
        q = StrmRequest{};
        q.id = id;
        q.state = STRMREQ_QUEUED;
        q.kind = kind;
        if (name)
            std::snprintf(q.name, sizeof q.name, "%s", name);
        q.image = static_cast<const std::uint8_t*>(image);
        q.offset = offset;
        q.endtag = endtag;
        q.prev = r->tail;
        q.next = -1;
        if (r->tail >= 0)
            r->requests[r->tail].next = i;
        else
            r->head = i;
        r->tail = i;
        // Otherwise work already under way, or the release that ends a wait for room, leads on to
        // this request.
        start = r->state == 0 && r->inflight == 0;
    }
    if (start)
        startNext(r, readPriority(r));
    return id;
}

} // namespace

namespace {

// Each table starts on a 16-byte boundary.
std::uintptr_t pad16(std::uintptr_t v) {
    return (v + 15) & ~std::uintptr_t(15);
}

std::uintptr_t tableBytes(int requests, int filters, int consumers) {
    return pad16(sizeof(StrmRing)) + pad16(sizeof(StrmRequest) * std::uintptr_t(requests)) +
           pad16(sizeof(StrmFilter) * std::uintptr_t(filters)) +
           pad16(sizeof(StrmConsumer) * std::uintptr_t(consumers));
}

} // namespace

// The data area, at least STRM_MINDATA bytes, comes on top of this.
std::uint32_t STRM_memoryneeded(int requests, int filters, int consumers) {
    // Room for aligning the block's start and the data area.
    return static_cast<std::uint32_t>(tableBytes(requests, filters, consumers) + 16 + 64);
}

StrmConsumer* STRM_create(int requests, int filters, int consumers, void* memory,
                          std::uint32_t size) {
    // Two records are the least, since a begun request keeps its record until the next begins; 256
    // is the most the id's low 8 bits can index.
    if (requests < 2 || requests > 256 || filters < 1 || filters > 16 || consumers < 1 ||
        consumers > filters || !memory)
        return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(memory);
    std::uintptr_t at = pad16(base);
    const std::uintptr_t start =
        (at + tableBytes(requests, filters, consumers) + 63) & ~std::uintptr_t(63);
    if (start > base + size || base + size - start < STRM_MINDATA)
        return nullptr;
    auto* r = new (reinterpret_cast<void*>(at)) StrmRing{};
    at += pad16(sizeof(StrmRing));
    r->requests = new (reinterpret_cast<void*>(at)) StrmRequest[requests]{};
    at += pad16(sizeof(StrmRequest) * std::uintptr_t(requests));
    r->filters = new (reinterpret_cast<void*>(at)) StrmFilter[filters]{};
    at += pad16(sizeof(StrmFilter) * std::uintptr_t(filters));
    r->consumers = new (reinterpret_cast<void*>(at)) StrmConsumer[consumers]{};
    r->data = reinterpret_cast<std::uint8_t*>(start);
    r->dataend = static_cast<std::uint32_t>(base + size - start);
    r->requestcount = requests;
    r->filtercount = filters;
    r->consumercount = consumers;
    for (int i = 0; i < requests; ++i) {
        r->requests[i].prev = -1;
        r->requests[i].next = i + 1 < requests ? i + 1 : -1;
    }
    r->freelist = 0;
    r->head = r->tail = r->current = -1;
    // A mask of 0 matches any tag, so until filters are set the chunks go to consumer 1.
    for (int i = 0; i < filters; ++i)
        r->filters[i] = StrmFilter{0, 0, 1};
    for (int i = 0; i < consumers; ++i) {
        r->consumers[i].ring = r;
        r->consumers[i].number = i + 1;
    }
    r->normalpriority = 150;
    r->urgentpriority = 50;
    // A data area of 20000 bytes, for example, is read in pieces of 4096.
    r->piece = r->dataend < 16384 ? 2048 : r->dataend < 32768 ? 4096 : 8192;
    CRITSEC_init(&r->lock);
    r->tag = STRM_TAG;
    return &r->consumers[0];
}

std::uint32_t STRM_queuefile(StrmConsumer* handle, const char* name, std::uint32_t offset,
                             std::uint32_t endtag) {
    if (!name)
        return 0;
    return queueRequest(handle, 0, name, nullptr, offset, endtag);
}

std::uint32_t STRM_queuememory(StrmConsumer* handle, const void* image, std::uint32_t length,
                               std::uint32_t endtag) {
    if (!image)
        return 0;
    if (length == 0) {
        // Measured up to and including the first end chunk (or a size that ends it).
        const auto* p = static_cast<const std::uint8_t*>(image);
        // The walk is bounded by the chunks alone, so the image must hold an end chunk or a size
        // out of range. Chunks of 40 and 1000 and an end chunk of 8 give 1048.
        std::uint32_t pos = 0;
        for (;;) {
            std::uint32_t tag, size;
            std::memcpy(&tag, p + pos, 4);
            std::memcpy(&size, p + pos + 4, 4);
            if (size < 8 || size >= STRM_ENDSIZE) {
                // The bad header itself is included, so that classify meets it and makes it the
                // end chunk.
                length = pos + 8;
                break;
            }
            pos += size;
            if (tag == endtag) {
                length = pos;
                break;
            }
        }
    }
    return queueRequest(handle, 1, nullptr, image, length, endtag);
}

std::uint8_t* STRM_nextchunk(StrmConsumer* c) {
    StrmRing* r = ringOf(c);
    if (!r)
        return nullptr;
    Locked l(r);
    if (!c->waiting)
        return nullptr;
    const std::uint32_t pos = c->next;
    const std::uint32_t size = get32(r, pos + 4) & kSizeMask;
    // Clearing the top byte marks the chunk as handed out, which STRM_releasechunk requires. Its
    // bytes still count in filled until then.
    put32(r, pos + 4, size);
    c->waiting -= std::min(c->waiting, size);
    if (c->waiting)
        c->next = findChunk(r, c, pos + size);
    return r->data + pos;
}

void STRM_releasechunk(StrmConsumer* c, void* chunk) {
    StrmRing* r = ringOf(c);
    if (!r || !chunk)
        return;
    const auto* p = static_cast<std::uint8_t*>(chunk);
    std::uint32_t op = 0;
    bool resume = false;
    int priority;
    {
        Locked l(r);
        // The wrap start moves as the file thread fills: read under the lock.
        if (p < r->data + r->wrapstart || p >= r->data + r->dataend - 8)
            return;
        const auto pos = static_cast<std::uint32_t>(p - r->data);
        const std::uint32_t tag = get32(r, pos);
        const std::uint32_t raw = get32(r, pos + 4);
        // Free, a wrap marker, or still waiting for its consumer: not to be given back.
        if (tag == STRM_FREE || tag == STRM_WRAP || (raw >> 24) != 0)
            return;
        // This only marks the chunk; the room is won back when fillStep moves the reader over it.
        put32(r, pos, STRM_FREE);
        const std::uint32_t size = raw & kSizeMask;
        const bool wasAbove = r->filled >= r->threshold;
        r->filled -= std::min(r->filled, size);
        // Falling below the threshold makes the pending operation urgent as well as the reads that
        // follow.
        if (wasAbove && r->filled < r->threshold) {
            r->urgent = true;
            op = r->pendingop;
        }
        if (r->state == 2) {
            // Claimed under the lock, so that two releases at once do not both resume the reading.
            r->state = 1;
            resume = true;
        }
        priority = readPriority(r);
    }
    if (op)
        FILESYS_setpriority(op, r->urgentpriority);
    if (resume)
        fillStep(r, priority);
}

std::uint32_t STRM_pending(StrmConsumer* c) {
    StrmRing* r = ringOf(c);
    if (!r)
        return 0;
    Locked l(r);
    return c->waiting;
}

std::uint32_t STRM_state(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return 0;
    Locked l(r);
    return r->state;
}

// Read without the lock, since dataend does not change after STRM_create.
std::uint32_t STRM_capacity(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    return r ? r->dataend : 0;
}

void STRM_setthreshold(StrmConsumer* handle, std::uint32_t bytes) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return;
    Locked l(r);
    // The urgent flag changes only if the ring ends up on the other side of the threshold: with
    // 3000 bytes filled, going from 2000 to 4000 sets it.
    const bool wasBelow = r->filled < r->threshold;
    r->threshold = bytes;
    const bool below = r->filled < r->threshold;
    if (below != wasBelow)
        r->urgent = below;
}

void STRM_cancel(StrmConsumer* handle, std::uint32_t id) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return;
    Locked l(r);
    const int i = static_cast<int>(id & 0xFF);
    if (i >= r->requestcount || r->requests[i].id != id)
        return;
    StrmRequest& q = r->requests[i];
    if (q.state == STRMREQ_QUEUED) {
        unlinkRequest(r, i);
        return;
    }
    if (q.state != STRMREQ_READING && q.state != STRMREQ_DONE)
        return;
    // The record stays until the reader has passed its chunks; a read in flight is turned into
    // free space when it completes.
    q.state = STRMREQ_CANCELLED;
    // For the head request the reader may have moved past start, whose bytes may hold newer data
    // by now.
    const std::uint32_t from = i == r->head ? r->reader : q.start;
    std::uint32_t to = r->scan;
    // The request's chunks end where the next begun request starts, or at scan if there is none.
    for (int n = q.next; n >= 0; n = r->requests[n].next)
        if (r->requests[n].state != STRMREQ_QUEUED) {
            to = r->requests[n].start;
            break;
        }
    dropWaiting(r, from, to);
}

void STRM_stop(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return;
    Locked l(r);
    for (int i = r->head; i >= 0;) {
        const int n = r->requests[i].next;
        // The begun request is kept as cancelled, because a completion still on its way works
        // through r->current.
        if (i == r->current && r->requests[i].state != STRMREQ_QUEUED)
            r->requests[i].state = STRMREQ_CANCELLED;
        else
            unlinkRequest(r, i);
        i = n;
    }
    // Chunks handed out are freed too: their later release is ignored.
    std::uint32_t pos = r->reader;
    for (int guard = 0; pos != r->scan && guard < 1 << 20; ++guard) {
        const std::uint32_t next = stepChunk(r, pos);
        // Wrap markers stay, as the reader needs them to get to wrapstart.
        if (get32(r, pos) != STRM_WRAP) {
            put32(r, pos + 4, next - pos);
            put32(r, pos, STRM_FREE);
        }
        pos = next;
    }
    for (int i = 0; i < r->consumercount; ++i)
        r->consumers[i].waiting = 0;
    r->filled = 0;
    // With an operation in flight its completion still uses the positions, so they are left to it.
    if (r->inflight == 0) {
        // Nothing live is left: the ring starts over at the data start.
        r->state = 0;
        r->reader = r->scan = r->fill = r->wrapstart = 0;
        if (r->current >= 0)
            unlinkRequest(r, r->current);
        r->current = -1;
    }
}

void STRM_settle(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return;
    for (;;) {
        {
            Locked l(r);
            if (r->inflight == 0)
                return;
        }
        // Reads complete on the file system's thread: no task need run for
        // them, and a stepped run must not run its tasks at a moment that
        // depends on how fast the disk was.
        THREAD_sleep(0);
    }
}

void STRM_destroy(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return;
    STRM_stop(handle);
    STRM_settle(handle);
    // The second stop finds nothing in flight and so resets the ring, which the first could not do
    // during a read.
    STRM_stop(handle);
    r->tag = 0;
    if (r->file) {
        const std::uint32_t op = FILESYS_queueclose(r->file, FILE_DEFAULTPRIORITY, 0);
        if (op) {
            FILESYS_waitop(op);
            FILESYS_completeop(op);
        }
        r->file = 0;
    }
    CRITSEC_delete(&r->lock);
}

std::uint32_t STRM_requeststate(StrmConsumer* handle, std::uint32_t id) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return 0;
    Locked l(r);
    const int i = static_cast<int>(id & 0xFF);
    if (i >= r->requestcount || r->requests[i].id != id)
        return STRMREQ_FREE;
    return r->requests[i].state;
}

// Counts the bytes waiting and those handed out but not yet released.
std::uint32_t STRM_filled(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return 0;
    Locked l(r);
    return r->filled;
}

bool STRM_urgent(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    if (!r)
        return false;
    Locked l(r);
    return r->urgent;
}

std::uint32_t STRM_piecesize(StrmConsumer* handle) {
    StrmRing* r = ringOf(handle);
    return r ? r->piece : 0;
}

bool STRM_setfilter(StrmConsumer* handle, int index, std::uint32_t mask, std::uint32_t value,
                    std::int32_t consumer) {
    StrmRing* r = ringOf(handle);
    if (!r || index < 0 || index >= r->filtercount)
        return false;
    Locked l(r);
    // Filters change only while the ring is idle. The last one must keep matching any tag, though
    // its consumer may change.
    if (r->state != 0 || (index == r->filtercount - 1 && (mask || value)))
        return false;
    r->filters[index] = StrmFilter{mask, value, consumer};
    return true;
}

StrmConsumer* STRM_consumer(StrmConsumer* handle, int number) {
    StrmRing* r = ringOf(handle);
    if (!r || number < 1 || number > r->consumercount)
        return nullptr;
    return &r->consumers[number - 1];
}
