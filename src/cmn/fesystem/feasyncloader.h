// The preview's background loads: numbered slots, each fetching one archive
// member through the file system's asynchronous loader while the page stays
// responsive; the preview polls them once a frame.
#pragma once

#include <cstdint>

class CAsyncFileLoader;
struct CAsyncLoadSlot;

class FEPlayerAsyncLoader {
public:
    FEPlayerAsyncLoader(CAsyncFileLoader* files, int count);
    ~FEPlayerAsyncLoader();
    FEPlayerAsyncLoader(const FEPlayerAsyncLoader&) = delete;
    FEPlayerAsyncLoader& operator=(const FEPlayerAsyncLoader&) = delete;

    // Cancels the slot's load, then loads the path ("archive|member"); false,
    // the slot empty, when no load slot was free.
    bool Start(int slot, const char* path);
    // The slot's load has finished.
    bool IsReady(int slot) const;
    // The slot's load is still on its way (neither finished nor failed).
    bool IsBusy(int slot) const;
    // Its bytes (null before it is ready).
    const std::uint8_t* GetData(int slot, std::uint32_t* size) const;
    // A new block (tag "FEPlayerAsyncLoader") with the data unpacked, or as it
    // is when it is not packed; the caller frees it. Null when not ready or
    // damaged. Freed with MEM_freebuffer.
    void* Unpack(int slot, std::uint32_t* size) const;
    void Release(int slot);
    // Returns once the slot's load has finished or failed (a caller that must
    // block; the preview polls).
    void Wait(int slot) const;
    int Count() const { return count_; }

private:
    CAsyncLoadSlot* At(int slot) const {
        return slots_ && slot >= 0 && slot < count_ ? slots_[slot] : nullptr;
    }

    CAsyncFileLoader* files_ = nullptr;
    CAsyncLoadSlot** slots_ = nullptr;
    int count_ = 0;
};
