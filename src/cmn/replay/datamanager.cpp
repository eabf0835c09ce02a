/*
 * Stores recorded frames in a ring of 16-byte descriptors whose bytes lie in a few large buffers.
 * Create makes the descriptors and Ready the buffers; StoreFrame then reserves room, drops the
 * frames it overwrites, moves the head on and copies the bytes. Prev and next links form the live
 * chain in time order from the oldest frame to the head, while a second list per buffer tells
 * which frames lie in it. Pinned frames are stepped over by the recorder until their last pin
 * goes. WriteImage and Load carry the store to and from a flat byte image.
 */
#include "cmn/replay/datamanager.h"

#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstring>

namespace {

constexpr std::int32_t kDescriptorBytes = 480; // requested bytes a descriptor
constexpr std::int32_t kMaxDescriptors = 2046;
constexpr std::int32_t kBufferStep = 5120;
// A failed try below this size ends the search in Ready; a failed 10240 still leads to one last
// try at 5120.
constexpr std::int32_t kSmallestBuffer = 10240;

// A pool that is not set up (tests, tools) shares heap 0.
std::uint32_t UsablePool(std::uint32_t pool) {
    MEM_ensureinit();
    return HEAP_exists(pool) ? pool : 0;
}

void* PoolAlloc(const char* tag, std::int32_t size, std::uint32_t pool) noexcept {
    // The push must be matched by the pop, or later allocations elsewhere would land in this pool.
    MEM_pushpool(UsablePool(pool));
    void* p = MEM_alloc(tag, static_cast<std::size_t>(size), 0);
    MEM_poppool();
    return p;
}

bool Overlaps(std::uint32_t a, std::uint32_t asize, std::uint32_t b, std::uint32_t bsize) {
    // Extents are half open, so neighbours that touch do not overlap: 0..100 and 100..150 give 100
    // < 100, which is false.
    return a < b + bsize && b < a + asize;
}

std::uint32_t Get32(const std::uint8_t* p) {
    // Built byte by byte, so the value is little-endian on any host and p needs no alignment.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

bool DataBuffer::Allocate(std::uint32_t pool, std::int32_t capacity) {
    Release();
    if (capacity <= 0)
        return false;
    memory_ = static_cast<std::uint8_t*>(PoolAlloc("DataBuffer", capacity, pool));
    capacity_ = memory_ ? capacity : 0;
    writeOffset = 0;
    return memory_ != nullptr;
}

void DataBuffer::Release() {
    if (memory_)
        MEM_freebuffer(memory_);
    memory_ = nullptr;
    capacity_ = writeOffset = 0;
}

std::int32_t DataBuffer::Write(std::int32_t offset, const void* source, std::int32_t length) {
    if (length > 0 && memory_ && offset >= 0 && offset + length <= capacity_)
        std::memcpy(memory_ + offset, source, static_cast<std::size_t>(length));
    return length;
}

std::int32_t DataManager::DescriptorsFor(std::int32_t requested) {
    // One descriptor per 480 bytes, capped, then rounded down to a multiple of four so the table
    // fills whole 64-byte blocks: 1000000 bytes give 2083, capped to 2046, rounded to 2044.
    std::int32_t n = requested / kDescriptorBytes;
    if (n > kMaxDescriptors)
        n = kMaxDescriptors;
    while (n > 0 && (n * 16) % 64 != 0)
        --n;
    return n;
}

bool DataManager::Create(std::uint32_t pool, std::int32_t hold, std::int32_t requested,
                         float pinLimit) {
    Release();
    pool_ = pool;
    hold_ = hold;
    requested_ = requested;
    pinLimit_ = pinLimit;
    count_ = DescriptorsFor(requested);
    // The ring needs a head descriptor besides a stored frame, so fewer than two cannot work.
    if (count_ < 2)
        return false;
    frames_ = static_cast<ReplayFrame*>(PoolAlloc("DataFrames", count_ * 16, pool));
    if (!frames_)
        return false;
    std::memset(frames_, 0, static_cast<std::size_t>(count_) * 16);
    Reset();
    return true;
}

void DataManager::Release() {
    for (DataBuffer& b : buffers_)
        b.Release();
    bufferCount_ = 0;
    allocated_ = 0;
    if (frames_)
        MEM_freebuffer(frames_);
    frames_ = nullptr;
    count_ = 0;
    head_ = oldest_ = 0;
    last_ = scratch_ = REPLAY_NOFRAME;
}

void DataManager::Forget() {
    for (DataBuffer& b : buffers_)
        b.Forget();
    // With the pointer cleared first, Release has no descriptor table to free and just resets the
    // counters.
    frames_ = nullptr;
    Release();
}

void DataManager::Ready() {
    if (bufferCount_ > 0 || !frames_)
        return;
    void* holdBlock = nullptr;
    // The hold block occupies part of heap 0 while the buffers are made and is freed at the end,
    // so that much memory is left over for others. If hold_ does not fit, it shrinks in steps of
    // 5120 and may drop out altogether.
    if (hold_ > 0) {
        std::int32_t size = hold_;
        while (size > 0 && HEAP_largestfree(0) < size)
            size -= kBufferStep;
        if (size > 0)
            holdBlock = PoolAlloc("ReplayHoldRAM", size, 0);
    }
    const std::uint32_t pool = UsablePool(pool_);
    std::int32_t size = requested_ < REPLAY_BUFFERLIMIT ? requested_ : REPLAY_BUFFERLIMIT;
    // After a failure the size stays shrunk for the following buffers. The last buffer is not
    // trimmed to the remainder: with 40960 requested and a first success at 30720, a second buffer
    // of 30720 makes 61440.
    while (allocated_ < requested_ && bufferCount_ < REPLAY_MAXBUFFERS) {
        if (HEAP_largestfree(pool) < size || !buffers_[bufferCount_].Allocate(pool_, size)) {
            if (size < kSmallestBuffer)
                break;
            size -= kBufferStep;
            continue;
        }
        allocated_ += size;
        ++bufferCount_;
    }
    if (holdBlock)
        MEM_freebuffer(holdBlock);
}

void DataManager::Reset() {
    // Equal head and oldest mean an empty ring. The buffers keep their memory and old bytes; just
    // the bookkeeping starts over.
    head_ = oldest_ = 0;
    last_ = scratch_ = REPLAY_NOFRAME;
    wraps_ = 0;
    for (std::uint32_t& l : lists_)
        l = REPLAY_NOFRAME;
    for (std::int32_t i = 0; i < count_; ++i)
        frames_[i].Free();
    stored_ = largest_ = total_ = pinned_ = 0;
    average_ = 0;
}

const std::uint8_t* DataManager::FrameData(std::uint32_t i) const {
    if (!frames_ || i >= std::uint32_t(count_))
        return nullptr;
    const ReplayFrame& f = frames_[i];
    if (std::int32_t(f.Buffer()) >= bufferCount_ || !buffers_[f.Buffer()].HasMemory() ||
        std::int32_t(f.Offset() + f.Size()) > buffers_[f.Buffer()].Capacity())
        return nullptr;
    return buffers_[f.Buffer()].Data() + f.Offset();
}

std::uint32_t DataManager::NextBufferIndex(std::uint32_t b) const {
    return std::int32_t(b + 1) < bufferCount_ ? b + 1 : 0;
}

void DataManager::ListRemove(std::uint32_t i) {
    ReplayFrame& f = frames_[i];
    const std::uint32_t b = f.Buffer();
    const std::uint32_t newer = f.Newer(), older = f.Older();
    // Neighbours are changed only if they still point back at i, so a stale link in this frame
    // cannot damage another frame's list. lists_[b] is the newest frame, so removing that one
    // promotes its older neighbour.
    if (newer != REPLAY_NOFRAME && frames_[newer].Older() == i)
        frames_[newer].SetOlder(older);
    if (lists_[b] == i)
        lists_[b] = older;
    if (older != REPLAY_NOFRAME && frames_[older].Newer() == i)
        frames_[older].SetNewer(newer);
    f.SetNewer(REPLAY_NOFRAME);
    f.SetOlder(REPLAY_NOFRAME);
}

void DataManager::ListPush(std::uint32_t i) {
    ReplayFrame& f = frames_[i];
    const std::uint32_t b = f.Buffer();
    f.SetNewer(REPLAY_NOFRAME);
    f.SetOlder(lists_[b]);
    if (lists_[b] != REPLAY_NOFRAME)
        frames_[lists_[b]].SetNewer(i);
    lists_[b] = i;
}

void DataManager::CutNext(std::uint32_t from, std::uint32_t to) {
    // The link is cut only if it really leads to the given frame; a link already moved elsewhere
    // is kept.
    if (from != REPLAY_NOFRAME && frames_[from].Next() == to)
        frames_[from].SetNext(REPLAY_NOFRAME);
}

void DataManager::CutPrev(std::uint32_t from, std::uint32_t to) {
    if (from != REPLAY_NOFRAME && frames_[from].Prev() == to)
        frames_[from].SetPrev(REPLAY_NOFRAME);
}

void DataManager::ChainRemove(std::uint32_t i) {
    ReplayFrame& f = frames_[i];
    const std::uint32_t prev = f.Prev(), next = f.Next();
    // The neighbours are joined across the gap: in 3-4-5, removing 4 leaves 3 and 5 linked to each
    // other.
    if (prev != REPLAY_NOFRAME && frames_[prev].Next() == i)
        frames_[prev].SetNext(next);
    if (next != REPLAY_NOFRAME && frames_[next].Prev() == i)
        frames_[next].SetPrev(prev);
    f.SetPrev(REPLAY_NOFRAME);
    f.SetNext(REPLAY_NOFRAME);
}

// A frame keeps its predecessor only when both belong to the same clips: a
// clip's frames stay linked to each other when the live chain moves on.
void DataManager::CutPrevUnlessSamePins(std::uint32_t i) {
    const std::uint32_t prev = frames_[i].Prev();
    if (prev == REPLAY_NOFRAME)
        return;
    const std::uint32_t pins = frames_[prev].Pins();
    // The masks must be equal, not just share a bit: pins 1 and 3 are cut apart.
    if (pins != 0 && pins == frames_[i].Pins())
        return;
    CutNext(prev, i);
    frames_[i].SetPrev(REPLAY_NOFRAME);
}

void DataManager::Drop(std::uint32_t i) {
    // Both removals read the buffer number or links, so Free comes last. pinned_ is not touched
    // here: callers subtract a pinned frame's size first.
    if (frames_[i].Valid())
        ListRemove(i);
    ChainRemove(i);
    frames_[i].Free();
}

bool DataManager::Reserve(ReplayFrame& h) {
    // The search starts where the descriptor already points, normally just behind the previous
    // frame, and the descriptor is changed only on success.
    const std::uint32_t size = h.Size();
    std::uint32_t b = h.Buffer();
    std::uint32_t offset = h.Offset();
    if (std::int32_t(b) >= bufferCount_)
        b = 0, offset = 0;
    // Every buffer is tried from its start at most twice before giving up.
    for (std::int32_t moves = 0; moves < 4 * REPLAY_MAXBUFFERS + 8;) {
        const std::uint32_t capacity = std::uint32_t(buffers_[b].Capacity());
        if (offset >= REPLAY_BUFFERLIMIT || capacity < offset + size) {
            b = NextBufferIndex(b);
            offset = 0;
            ++moves;
            continue;
        }
        bool moved = false;
        // Only pinned frames block the way; unpinned ones are overwritten. For size 300 at offset
        // 1000, a pinned frame at 1200..1500 pushes the offset to 1500. A push needs another pass,
        // because frames looked at earlier may overlap the new place. Each push goes strictly
        // forward, so the passes end.
        for (std::uint32_t f = pinned_ ? lists_[b] : REPLAY_NOFRAME; f != REPLAY_NOFRAME;
             f = frames_[f].Older()) {
            const ReplayFrame& pinned = frames_[f];
            if (pinned.Pins() && Overlaps(offset, size, pinned.Offset(), pinned.Size())) {
                offset = pinned.Offset() + pinned.Size();
                moved = true;
            }
        }
        if (!moved) {
            h.SetBuffer(b);
            h.SetOffset(offset);
            return true;
        }
    }
    return false;
}

void DataManager::Commit(std::uint32_t h) {
    ReplayFrame& frame = frames_[h];
    frame.SetValid(true);
    const std::uint32_t b = frame.Buffer();
    const std::uint32_t a = frame.Offset(), end = a + frame.Size();
    // The whole list is walked each commit: its words are read directly, as
    // this is the recorder's one loop that grows with the buffer's frames.
    for (std::uint32_t f = lists_[b]; f != REPLAY_NOFRAME;) {
        const std::uint32_t* w = frames_[f].w;
        const std::uint32_t older = (w[3] >> 11) & 0x7FF;
        const std::uint32_t offset = w[1] & 0xFFFF, size = w[2] & 0x1FFF;
        // A new frame at 1000..1400 drops one at 900..1100 and one at 1200..1500 but keeps one at
        // 1400..1600.
        if (f != h && offset < end && a < offset + size) {
            ReplayFrame& old = frames_[f];
            const std::uint32_t next = old.Next();
            ListRemove(f);
            ChainRemove(f);
            old.SetValid(false);
            old.SetPins(0);
            if (f == oldest_) {
                // next was read before ChainRemove cleared it. With no successor the new frame
                // itself is the oldest.
                oldest_ = next != REPLAY_NOFRAME ? next : h;
                CutPrevUnlessSamePins(oldest_);
            }
        }
        f = older;
    }
}

// Finds the descriptor for the next frame by stepping round the ring from h past pinned ones.
// Skipped frames stay behind for their clips, and oldest_ is pushed ahead whenever the walk
// reaches it.
void DataManager::AdvanceHead(std::uint32_t h) {
    const std::uint32_t n = std::uint32_t(count_);
    const std::int32_t oldOldestTime = frames_[oldest_].Time();
    bool pushed = false;
    std::uint32_t firstPinned = REPLAY_NOFRAME, lastPinned = REPLAY_NOFRAME;
    std::uint32_t i = h;
    for (std::uint32_t steps = 0; steps < n; ++steps) {
        i = i + 1 < n ? i + 1 : 0;
        if (i == 0)
            ++wraps_;
        if (i == oldest_) {
            oldest_ = oldest_ + 1 < n ? oldest_ + 1 : 0;
            pushed = true;
        }
        if (i == h || frames_[i].Pins() == 0)
            break;
        if (firstPinned == REPLAY_NOFRAME) {
            firstPinned = i;
            const std::uint32_t prev = frames_[i].Prev();
            // The chain is cut before a pinned run unless the frame in front shares at least one
            // clip with it.
            if (prev != REPLAY_NOFRAME && (frames_[prev].Pins() & frames_[i].Pins()) == 0) {
                CutNext(prev, i);
                frames_[i].SetPrev(REPLAY_NOFRAME);
            }
        }
        lastPinned = i;
    }
    if (i == h) {
        // Every other descriptor is pinned: the frame just committed is given
        // up again so that recording can go on in its descriptor.
        const std::uint32_t prev = frames_[h].Prev();
        ListRemove(h);
        frames_[h].SetValid(false);
        // head_ stays at h, and StoreFrame sees the cleared valid flag and returns false.
        last_ = prev;
        return;
    }
    CutNext(lastPinned, i);
    if (pushed) {
        // Ring order is not time order once pinned frames from an earlier round lie between newer
        // ones, so the times decide. If the old oldest had time 100, a pinned leftover of time 90
        // is passed over and a frame of time 110 becomes the oldest. With no match oldest_ equals
        // the new head, which reads as empty.
        std::uint32_t found = i;
        for (std::uint32_t j = oldest_, steps = 0; steps < n; ++steps, j = j + 1 < n ? j + 1 : 0) {
            if (j != i && frames_[j].Valid() && frames_[j].Time() > oldOldestTime) {
                found = j;
                break;
            }
        }
        oldest_ = found;
        if (oldest_ != i)
            CutPrevUnlessSamePins(oldest_);
    }
    // The new head starts empty, linked after the frame just committed.
    ReplayFrame& head = frames_[i];
    // The descriptor may still hold an old frame whose bytes were not overwritten; it leaves its
    // buffer's list while its buffer number is still there.
    if (head.Valid())
        ListRemove(i);
    CutNext(head.Prev(), i);
    CutPrev(head.Next(), i);
    const std::uint32_t keepBits0 = head.w[0] & 0x80000000u;
    head.w[0] = keepBits0;
    head.SetPins(0);
    head.SetSize(0);
    head.SetNext(REPLAY_NOFRAME);
    head.SetNewer(REPLAY_NOFRAME);
    head.SetOlder(REPLAY_NOFRAME);
    last_ = h;
    head.SetPrev(h);
    head_ = i;
}

bool DataManager::StoreFrame(const std::uint8_t* source) {
    if (!frames_ || bufferCount_ == 0)
        return false;
    const std::uint32_t h = head_;
    // The caller must have put the frame's size in the head descriptor beforehand, as Reserve and
    // Commit read it from there.
    ReplayFrame& frame = frames_[h];
    // If Reserve fails nothing has been changed yet, so the same head can be tried again later.
    if (!Reserve(frame))
        return false;
    Commit(h);
    // The former last frame may have been reclaimed by this frame's bytes.
    const std::uint32_t formerLast =
        last_ != REPLAY_NOFRAME && frames_[last_].Valid() ? last_ : REPLAY_NOFRAME;
    AdvanceHead(h);
    if (!frame.Valid())
        return false; // the ring had no other free descriptor
    frame.SetPrev(formerLast);
    if (formerLast != REPLAY_NOFRAME && formerLast != h)
        frames_[formerLast].SetNext(h);
    frame.SetNext(head_);
    // Pushed only now, so that Commit walks a list of earlier frames without this one.
    ListPush(h);
    // The head's bytes follow the frame just committed.
    ReplayFrame& head = frames_[head_];
    std::uint32_t b = frame.Buffer();
    std::uint32_t offset = frame.Offset() + frame.Size();
    if (offset >= REPLAY_BUFFERLIMIT) {
        b = NextBufferIndex(b);
        offset = 0;
    }
    head.SetBuffer(b);
    head.SetOffset(offset);
    const std::int32_t size = std::int32_t(frame.Size());
    // The bytes are copied last, when the frames that lay there are already unlinked.
    buffers_[frame.Buffer()].Write(std::int32_t(frame.Offset()), source, size);
    ++stored_;
    total_ += size;
    if (size > largest_)
        largest_ = size;
    average_ = float(total_) / float(stored_);
    return true;
}

std::uint32_t DataManager::FindFrame(std::int32_t time, bool pastEnd) const {
    if (!frames_ || oldest_ == head_ || last_ == REPLAY_NOFRAME)
        return head_;
    const std::int32_t first = frames_[oldest_].Time();
    const std::int32_t latest = frames_[last_].Time();
    if (time > latest)
        return pastEnd ? head_ : last_;
    if (time < first)
        return oldest_;
    const std::uint32_t n = std::uint32_t(count_);
    // The walk starts from the nearer end, and the ends round differently: backwards gives the
    // last frame at or before the time, forwards the first at or after it. With frames at 0, 10,
    // 20 and 30, time 14 gives 20 but time 16 gives 10.
    if (time - first >= latest - time) {
        std::uint32_t i = last_;
        for (std::uint32_t steps = 0; steps < n && i != oldest_; ++steps) {
            if (frames_[i].Time() <= time)
                return i;
            const std::uint32_t prev = frames_[i].Prev();
            if (prev == REPLAY_NOFRAME)
                return oldest_;
            i = prev;
        }
        return oldest_;
    }
    std::uint32_t i = oldest_;
    for (std::uint32_t steps = 0; steps < n; ++steps) {
        if (frames_[i].Time() >= time)
            return i;
        const std::uint32_t next = frames_[i].Next();
        if (next == head_)
            return pastEnd ? head_ : i;
        if (next == REPLAY_NOFRAME)
            return i;
        i = next;
    }
    return i;
}

void DataManager::TruncateTo(std::int32_t time) {
    if (!frames_ || Empty())
        return;
    std::uint32_t f = FindFrame(time, true);
    // FindFrame may answer with the frame before the time; that one is to stay, so the cut begins
    // at its successor. For frames at 0, 10, 20 and 30, times 14 and 16 both cut from 20.
    if (f != head_ && frames_[f].Time() < time)
        f = frames_[f].Next() != REPLAY_NOFRAME ? frames_[f].Next() : head_;
    if (f == head_)
        return;
    const std::uint32_t n = std::uint32_t(count_);
    // Frames go from the newest back to f, and prev is read first because Drop clears the links.
    std::uint32_t i = last_;
    for (std::uint32_t steps = 0; steps < n && i != f && i != REPLAY_NOFRAME; ++steps) {
        const std::uint32_t prev = frames_[i].Prev();
        if (frames_[i].Pins())
            pinned_ -= std::int32_t(frames_[i].Size());
        Drop(i);
        i = prev;
    }
    frames_[head_].Free();
    const std::uint32_t before = frames_[f].Prev();
    // Buffer and offset are carried over, so the next recording overwrites the bytes of the first
    // frame cut.
    const std::uint32_t b = frames_[f].Buffer(), offset = frames_[f].Offset();
    if (frames_[f].Pins())
        pinned_ -= std::int32_t(frames_[f].Size());
    const bool wasOldest = f == oldest_;
    Drop(f);
    frames_[f].SetBuffer(b);
    frames_[f].SetOffset(offset);
    head_ = f;
    if (wasOldest) {
        oldest_ = f;
        last_ = REPLAY_NOFRAME;
    } else {
        last_ = before;
        frames_[f].SetPrev(before);
        if (before != REPLAY_NOFRAME)
            frames_[before].SetNext(f);
    }
}

void DataManager::PinFrame(std::uint32_t mask, std::uint32_t i) {
    if (!frames_ || i >= std::uint32_t(count_) || !frames_[i].Valid())
        return;
    // pinned_ counts bytes once per frame, however many clips hold it: a 400-byte frame pinned by
    // two masks adds 400.
    if (frames_[i].Pins() == 0)
        pinned_ += std::int32_t(frames_[i].Size());
    frames_[i].SetPins(frames_[i].Pins() | mask);
}

void DataManager::PinRange(std::uint32_t mask, std::int32_t from, std::int32_t to) {
    if (!frames_ || Empty())
        return;
    // Both end frames are pinned. The step limit ends the walk even if the links form a loop.
    const std::uint32_t end = FindFrame(to, false);
    std::uint32_t i = FindFrame(from, false);
    for (std::int32_t steps = 0; steps < count_ && i != REPLAY_NOFRAME && i != head_; ++steps) {
        PinFrame(mask, i);
        if (i == end)
            break;
        i = frames_[i].Next();
    }
}

void DataManager::Unpin(std::uint32_t mask) {
    if (!frames_)
        return;
    // The whole table is scanned, since a clip's frames may have left the live chain.
    for (std::int32_t i = 0; i < count_; ++i) {
        ReplayFrame& f = frames_[i];
        if (!(f.Pins() & mask))
            continue;
        f.SetPins(f.Pins() & ~mask);
        // Another clip still holds the frame: pins 3 without mask 1 leave 2, so its bytes stay
        // counted.
        if (f.Pins())
            continue;
        pinned_ -= std::int32_t(f.Size());
        // Frames older than the live chain were kept just for their pins and can go now; later
        // ones stay until the recorder reclaims them.
        const bool stale = Empty() || f.Time() < frames_[oldest_].Time();
        if (f.Valid() && stale && std::uint32_t(i) != head_)
            Drop(std::uint32_t(i));
    }
}

std::int32_t DataManager::UnpinnedBytes(std::int32_t from, std::int32_t to) const {
    if (!frames_ || Empty())
        return 0;
    const std::uint32_t end = FindFrame(to, false);
    std::uint32_t i = FindFrame(from, false);
    std::int32_t bytes = 0;
    for (std::int32_t steps = 0; steps < count_ && i != end && i != REPLAY_NOFRAME && i != head_;
         ++steps) {
        if (frames_[i].Pins() == 0)
            bytes += std::int32_t(frames_[i].Size());
        i = frames_[i].Next();
    }
    return bytes;
}

std::int32_t DataManager::FrameCount() const {
    if (!frames_)
        return 0;
    // The head descriptor is counted too: an empty store gives 1, three frames give 4.
    std::int32_t count = 1;
    for (std::uint32_t i = oldest_; i != head_ && i != REPLAY_NOFRAME && count <= count_;
         i = frames_[i].Next())
        ++count;
    return count;
}

std::size_t DataManager::ImageSize() const {
    // Six 4-byte fields, 16 bytes per descriptor and the buffer count, then a size word and the
    // full capacity per buffer. Four descriptors and one buffer of 10240 make 24 + 64 + 4 + 4 +
    // 10240 = 10336.
    std::size_t size = 24 + std::size_t(count_) * 16 + 4;
    for (std::int32_t b = 0; b < bufferCount_; ++b)
        size += 4 + std::size_t(buffers_[b].Capacity());
    return size;
}

std::size_t DataManager::WriteImage(std::uint8_t* out) const {
    const std::uint32_t fields[6] = {
        head_, oldest_, last_, scratch_, std::uint32_t(count_), std::uint32_t(wraps_)};
    std::uint8_t* p = out;
    for (std::uint32_t v : fields)
        Put32(p, v), p += 4;
    for (std::int32_t i = 0; i < count_; ++i)
        for (std::uint32_t w : frames_[i].w)
            Put32(p, w), p += 4;
    Put32(p, std::uint32_t(bufferCount_)), p += 4;
    for (std::int32_t b = 0; b < bufferCount_; ++b) {
        const std::int32_t capacity = buffers_[b].Capacity();
        Put32(p, std::uint32_t(capacity)), p += 4;
        std::memcpy(p, buffers_[b].Data(), std::size_t(capacity));
        p += capacity;
    }
    return std::size_t(p - out);
}

namespace {

// The records of a frame fill its extent exactly and match its count.
bool RecordsFit(const std::uint8_t* data, std::uint32_t size, std::uint32_t records) {
    std::uint32_t at = 0, seen = 0;
    while (at < size) {
        if (size - at < 4)
            return false;
        // The low 16 bits are the payload length and the top four bits must be zero. Two records
        // with 8 and 4 bytes fill 4 + 8 + 4 + 4 = 20.
        const std::uint32_t header = Get32(data + at);
        if (header >> 28)
            return false;
        const std::uint32_t length = header & 0xFFFF;
        // At least 4 bytes remain at this point, so the subtraction cannot wrap below zero.
        if (size - at - 4 < length)
            return false;
        at += 4 + length;
        ++seen;
    }
    return seen == records;
}

} // namespace

DataManager::Image DataManager::Load(const std::uint8_t* image, std::size_t size,
                                     std::size_t offset) {
    // offset is compared before the subtraction, which would wrap otherwise; 28 is the six fields
    // plus the buffer count.
    if (!image || offset > size || size - offset < 28)
        return Image::Damaged;
    const std::uint8_t* p = image + offset;
    std::size_t left = size - offset;
    std::uint32_t fields[6];
    for (std::uint32_t& v : fields)
        v = Get32(p), p += 4;
    left -= 24;
    const std::uint32_t head = fields[0], oldest = fields[1], last = fields[2], n = fields[4];
    if (n < 2 || n > std::uint32_t(kMaxDescriptors) || head >= n || oldest >= n ||
        (last >= n && last != REPLAY_NOFRAME) || left / 16 < n || fields[5] > 0x7FFFFFFF)
        return Image::Damaged;
    const std::uint8_t* descriptors = p;
    p += std::size_t(n) * 16;
    left -= std::size_t(n) * 16;
    if (left < 4)
        return Image::Damaged;
    const std::uint32_t buffers = Get32(p);
    p += 4, left -= 4;
    if (buffers > std::uint32_t(REPLAY_MAXBUFFERS))
        return Image::Damaged;
    const std::uint8_t* bufferData[REPLAY_MAXBUFFERS];
    std::uint32_t bufferSize[REPLAY_MAXBUFFERS];
    for (std::uint32_t b = 0; b < buffers; ++b) {
        if (left < 4)
            return Image::Damaged;
        bufferSize[b] = Get32(p);
        p += 4, left -= 4;
        if (bufferSize[b] == 0 || bufferSize[b] > std::uint32_t(REPLAY_BUFFERLIMIT) ||
            bufferSize[b] > left)
            return Image::Damaged;
        bufferData[b] = p;
        p += bufferSize[b], left -= bufferSize[b];
    }
    auto frame = [&](std::uint32_t i) {
        ReplayFrame f;
        for (int k = 0; k < 4; ++k)
            f.w[k] = Get32(descriptors + 16 * i + 4 * k);
        return f;
    };
    auto link = [&](std::uint32_t v) { return v < n || v == REPLAY_NOFRAME; };
    for (std::uint32_t i = 0; i < n; ++i) {
        const ReplayFrame f = frame(i);
        if (!f.Valid())
            continue;
        // The tests run in a needed order: the buffer number before it indexes bufferSize, and the
        // extent before RecordsFit reads the bytes.
        if (f.Buffer() >= buffers || f.Offset() + f.Size() > bufferSize[f.Buffer()] ||
            !link(f.Next()) || !link(f.Prev()) || !link(f.Newer()) || !link(f.Older()) ||
            !RecordsFit(bufferData[f.Buffer()] + f.Offset(), f.Size(), f.Records()))
            return Image::Damaged;
    }
    // The live chain runs from the oldest to the last frame through valid
    // frames in time order, each linked both ways, and ends at the head.
    if (oldest != head) {
        if (last == REPLAY_NOFRAME || head == oldest)
            return Image::Damaged;
        std::uint32_t i = oldest, steps = 0;
        for (;; ++steps) {
            const ReplayFrame f = frame(i);
            if (steps >= n || i == head || !f.Valid())
                return Image::Damaged;
            if (i == last) {
                if (f.Next() != head && f.Next() != REPLAY_NOFRAME)
                    return Image::Damaged;
                break;
            }
            const std::uint32_t next = f.Next();
            // next is in range here, as valid frames had their links checked above. Ticks must
            // rise strictly, so equal ones are refused.
            if (next == REPLAY_NOFRAME || next == head || frame(next).Prev() != i ||
                frame(next).Tick() <= f.Tick())
                return Image::Damaged;
            i = next;
        }
    } else if (last != REPLAY_NOFRAME && frame(last).Valid()) {
        return Image::Damaged;
    }
    if (frame(head).Valid())
        return Image::Damaged;

    // Everything holds: the old store goes, the image becomes the store.
    const std::uint32_t pool = pool_;
    const float limit = pinLimit_;
    // Up to here the present store is untouched, and Damaged leaves it in use. From here on it is
    // gone, and NoMemory leaves an empty store.
    Release();
    pool_ = pool;
    pinLimit_ = limit;
    frames_ = static_cast<ReplayFrame*>(PoolAlloc("DataFrames", std::int32_t(n) * 16, pool));
    if (!frames_)
        return Image::NoMemory;
    count_ = std::int32_t(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        frames_[i] = frame(i);
        frames_[i].SetPins(0); // no clip of the writer exists here
    }
    for (std::uint32_t b = 0; b < buffers; ++b) {
        if (!buffers_[b].Allocate(pool, std::int32_t(bufferSize[b]))) {
            Release();
            return Image::NoMemory;
        }
        std::memcpy(buffers_[b].Data(), bufferData[b], bufferSize[b]);
        allocated_ += std::int32_t(bufferSize[b]);
        ++bufferCount_;
    }
    head_ = head, oldest_ = oldest, last_ = last, scratch_ = fields[3];
    wraps_ = std::int32_t(fields[5]);
    // A loaded store has no buffer lists: it is played, never recorded on.
    for (std::uint32_t& l : lists_)
        l = REPLAY_NOFRAME;
    // With requested_ equal to allocated_, a later Ready finds nothing to add, even for an image
    // without buffers.
    requested_ = allocated_;
    pinned_ = stored_ = largest_ = total_ = 0;
    average_ = 0;
    return Image::Loaded;
}
