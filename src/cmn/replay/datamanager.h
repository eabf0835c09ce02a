// The replay frame store: a ring of 16-byte frame descriptors, one a recorded
// tick, whose records lie in up to 32 data buffers of replay memory. A new
// frame's bytes go behind the previous frame's; the oldest frames are
// reclaimed when descriptors or bytes run out, and pinned frames (clips that
// a replay or a highlight still needs) are stepped around: neither their
// descriptor nor their bytes are reused until they are unpinned.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t REPLAY_TICKTIME = 330;      // replay time units a tick (9900 a second)
constexpr std::uint32_t REPLAY_NOFRAME = 2047;     // an 11-bit link that names no frame
constexpr std::int32_t REPLAY_MAXBUFFERS = 32;     // a 5-bit buffer index
constexpr std::int32_t REPLAY_BUFFERLIMIT = 65536; // a frame never starts at or beyond it

// One frame descriptor: four little-endian words (see the accessors).
struct ReplayFrame {
    std::uint32_t w[4];

    std::uint32_t Tick() const { return w[0] & 0x7FFFFF; } // time / 330
    std::uint32_t Records() const { return (w[0] >> 23) & 0x7F; }
    bool Valid() const { return (w[0] >> 30) & 1; } // committed, data intact
    std::uint32_t Offset() const { return w[1] & 0xFFFF; }
    std::uint32_t Next() const { return (w[1] >> 16) & 0x7FF; } // in time order
    std::uint32_t Buffer() const { return w[1] >> 27; }
    std::uint32_t Size() const { return w[2] & 0x1FFF; }       // records with their headers
    std::uint32_t Pins() const { return (w[2] >> 13) & 0xFF; } // one bit a pinned clip
    std::uint32_t Prev() const { return w[2] >> 21; }
    std::uint32_t Newer() const { return w[3] & 0x7FF; } // in its buffer's list
    std::uint32_t Older() const { return (w[3] >> 11) & 0x7FF; }
    std::int32_t Time() const { return static_cast<std::int32_t>(Tick()) * REPLAY_TICKTIME; }

    void SetTick(std::uint32_t v) { w[0] = (w[0] & ~0x7FFFFFu) | (v & 0x7FFFFF); }
    void SetRecords(std::uint32_t v) { w[0] = (w[0] & ~(0x7Fu << 23)) | ((v & 0x7F) << 23); }
    void SetValid(bool v) { w[0] = (w[0] & ~(1u << 30)) | (std::uint32_t(v) << 30); }
    void SetOffset(std::uint32_t v) { w[1] = (w[1] & ~0xFFFFu) | (v & 0xFFFF); }
    void SetNext(std::uint32_t v) { w[1] = (w[1] & ~(0x7FFu << 16)) | ((v & 0x7FF) << 16); }
    void SetBuffer(std::uint32_t v) { w[1] = (w[1] & 0x07FFFFFFu) | ((v & 0x1F) << 27); }
    void SetSize(std::uint32_t v) { w[2] = (w[2] & ~0x1FFFu) | (v & 0x1FFF); }
    void SetPins(std::uint32_t v) { w[2] = (w[2] & ~(0xFFu << 13)) | ((v & 0xFF) << 13); }
    void SetPrev(std::uint32_t v) { w[2] = (w[2] & 0x001FFFFFu) | ((v & 0x7FF) << 21); }
    void SetNewer(std::uint32_t v) { w[3] = (w[3] & ~0x7FFu) | (v & 0x7FF); }
    void SetOlder(std::uint32_t v) { w[3] = (w[3] & ~(0x7FFu << 11)) | ((v & 0x7FF) << 11); }
    // Word 0 keeps bit 31, word 3 bits 22-31: the store never changes them.
    void Free() {
        w[0] &= 0x80000000u;
        w[1] = 0x07FF0000u;
        w[2] = 0xFFE00000u;
        w[3] |= 0x3FFFFFu;
    }
};
static_assert(sizeof(ReplayFrame) == 16);

// A block of replay memory (tag "DataBuffer").
class DataBuffer {
public:
    bool Allocate(std::uint32_t pool, std::int32_t capacity);
    void Release();
    void Forget() { memory_ = nullptr, capacity_ = writeOffset = 0; } // the heap is gone
    // Copies length bytes to memory + offset when length is positive; length.
    std::int32_t Write(std::int32_t offset, const void* source, std::int32_t length);
    bool HasMemory() const { return memory_ != nullptr; }
    std::uint8_t* Data() const { return memory_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t writeOffset = 0; // bytes used (the submission buffer's)

private:
    std::uint8_t* memory_ = nullptr;
    std::int32_t capacity_ = 0;
};

// The store (tag "Datamanager"); times are replay units, 330 a tick.
class DataManager {
public:
    // requested bytes / 480 descriptors, at most 2046, a multiple of 4.
    static std::int32_t DescriptorsFor(std::int32_t requested);

    // Builds the descriptor ring in the pool; false when memory ran out.
    bool Create(std::uint32_t pool, std::int32_t hold, std::int32_t requested, float pinLimit);
    void Release(); // every buffer and the ring
    void Forget();  // the heaps were forgotten: drop every reference, free nothing
    // The data buffers, once a match (nothing when they exist).
    void Ready();
    void Reset();

    // Reserves room for the head (its size counted), commits it and writes
    // its bytes from source; false (nothing stored) when no room can be found
    // outside the pinned frames.
    bool StoreFrame(const std::uint8_t* source);
    std::uint32_t FindFrame(std::int32_t time, bool pastEnd) const;
    void TruncateTo(std::int32_t time);
    void PinRange(std::uint32_t mask, std::int32_t from, std::int32_t to);
    void PinFrame(std::uint32_t mask, std::uint32_t frame);
    void Unpin(std::uint32_t mask);
    std::int32_t UnpinnedBytes(std::int32_t from, std::int32_t to) const;

    // The replay-data image of a highlight file: 24 bytes of indices, the
    // descriptors, the buffers. Load checks every index, link, extent and
    // record against what is there and changes nothing unless all hold.
    std::size_t ImageSize() const;
    std::size_t WriteImage(std::uint8_t* out) const; // ImageSize bytes
    enum class Image { Loaded, Damaged, NoMemory };
    Image Load(const std::uint8_t* image, std::size_t size, std::size_t offset);

    bool Exists() const { return frames_ != nullptr; }
    ReplayFrame& Frame(std::uint32_t i) { return frames_[i]; }
    const ReplayFrame& Frame(std::uint32_t i) const { return frames_[i]; }
    const std::uint8_t* FrameData(std::uint32_t i) const; // null for a frame without data
    std::uint32_t Head() const { return head_; }
    std::uint32_t Oldest() const { return oldest_; }
    std::uint32_t Last() const { return last_; }
    std::int32_t Count() const { return count_; }
    std::int32_t Wraps() const { return wraps_; }
    std::int32_t BufferCount() const { return bufferCount_; }
    std::int32_t AllocatedBytes() const { return allocated_; }
    std::int32_t PinnedBytes() const { return pinned_; }
    float PinLimit() const { return pinLimit_; }
    float AverageFrameSize() const { return average_; }
    std::int32_t FramesStored() const { return stored_; }
    bool Empty() const { return oldest_ == head_; }
    // Frames from the oldest to the head, the head counted.
    std::int32_t FrameCount() const;

private:
    bool Reserve(ReplayFrame& h);
    void Commit(std::uint32_t h);
    void AdvanceHead(std::uint32_t h);
    void ListRemove(std::uint32_t i);
    void ListPush(std::uint32_t i);
    void ChainRemove(std::uint32_t i);
    void CutPrevUnlessSamePins(std::uint32_t i);
    void CutNext(std::uint32_t from, std::uint32_t to);
    void CutPrev(std::uint32_t from, std::uint32_t to);
    void Drop(std::uint32_t i); // out of lists and chain, freed
    std::uint32_t NextBufferIndex(std::uint32_t b) const;

    DataBuffer buffers_[REPLAY_MAXBUFFERS];
    std::int32_t bufferCount_ = 0;
    ReplayFrame* frames_ = nullptr;
    std::uint32_t lists_[REPLAY_MAXBUFFERS] = {}; // newest frame of each buffer
    std::uint32_t head_ = 0;
    std::uint32_t oldest_ = 0;
    std::uint32_t last_ = REPLAY_NOFRAME;
    std::uint32_t scratch_ = REPLAY_NOFRAME;
    std::int32_t count_ = 0; // N
    std::int32_t wraps_ = 0;
    std::int32_t requested_ = 0;
    std::int32_t allocated_ = 0;
    std::int32_t pinned_ = 0;
    std::int32_t stored_ = 0;
    std::int32_t largest_ = 0;
    std::int32_t total_ = 0;
    float average_ = 0;
    float pinLimit_ = 0.75f;
    std::int32_t hold_ = 0;
    std::uint32_t pool_ = 7;
};
