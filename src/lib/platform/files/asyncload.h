// Asynchronous load slots: 22 slots, each loading one whole file in the
// background through a chain of file-system operations driven by their
// completion callbacks. The owner polls a slot's state or waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CAsyncFileLoader;

enum : std::int32_t {
    ASYNCLOAD_FREE = 0,
    ASYNCLOAD_TESTING = 1, // testing existence
    ASYNCLOAD_OPENING = 2,
    ASYNCLOAD_SIZING = 3,
    ASYNCLOAD_READING = 4,
    ASYNCLOAD_LOADED = 5,
    ASYNCLOAD_FAILED = 6,
};

enum : std::uint32_t {
    ASYNCLOAD_EXISTS = 1, // the file was found
    ASYNCLOAD_CANCELLED = 2,
    ASYNCLOAD_TAKEN = 4, // the owner keeps the buffer
};

constexpr int ASYNCLOAD_SLOTS = 22;
constexpr std::uint32_t ASYNCLOAD_PIECE = 0x4000;
constexpr std::uint32_t ASYNCLOAD_WAITPIECE = 0x20000;

struct CAsyncLoadSlot {
    char path[256];                   // full path being loaded
    char name[256];                   // requested name
    std::atomic<std::int32_t> state;  // ASYNCLOAD_*; read by the owner without a lock
    std::int32_t nextstate;           // entered when the pending close completes
    const char* roots[2];             // the loader's root folders
    std::uint8_t* buffer;             // the file's bytes (tag = path)
    std::uint32_t lastcount;          // bytes of the last read
    std::uint32_t size;               // file size
    std::uint32_t done;               // bytes read so far
    std::atomic<std::uint32_t> piece; // largest read
    std::uint32_t nextpiece;          // length of the read in flight
    int priority;                     // of every operation
    int index;                        // 0..21
    std::uint32_t allocflags;         // for the buffer
    std::int32_t file;                // open file or 0
    std::uint32_t operation;          // operation in flight or 0
    std::atomic<std::uint32_t> flags; // ASYNCLOAD_EXISTS, _CANCELLED, _TAKEN
    std::recursive_mutex lock;        // between the owner and the device threads
    int tries;                        // existence tests made (first root, then second)
    bool releasing;                   // the pending close ends a release

    // Returns once the state is free, loaded or failed.
    void Wait();
    void Cancel();
};

class CAsyncFileLoader {
public:
    CAsyncFileLoader();
    ~CAsyncFileLoader();
    CAsyncFileLoader(const CAsyncFileLoader&) = delete;
    CAsyncFileLoader& operator=(const CAsyncFileLoader&) = delete;

    void CreateSlots();
    // The first free slot, now loading name; null when all are busy.
    CAsyncLoadSlot* StartLoad(const char* name, std::uint32_t allocflags, int priority);
    void CancelAll();
    void DestroySlots();

    char roots[2][256] = {}; // both empty in this program
    std::int32_t reserved = 0;
    CAsyncLoadSlot* slots = nullptr;
};

// The directory of an archive found under one of a loader's roots.
class ArchiveHeader {
public:
    static ArchiveHeader* Open(const char* name, const CAsyncFileLoader& loader,
                               std::uint32_t allocflags);
    ~ArchiveHeader();
    ArchiveHeader(const ArchiveHeader&) = delete;
    ArchiveHeader& operator=(const ArchiveHeader&) = delete;

    // Size of a member, 0 when absent.
    std::uint32_t MemberSize(const char* member) const;

private:
    ArchiveHeader(void* image, std::uint32_t size) : image_(image), size_(size) {}
    void* image_;
    std::uint32_t size_;
};
