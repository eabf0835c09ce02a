/*
 * Keeps a fixed array of load slots, each null or pointing at one asynchronous load. Start fills a
 * slot, the caller polls IsReady and IsBusy, then takes the bytes with GetData or a separate block
 * with Unpack, and Release empties the slot. An empty or out-of-range slot is neither ready nor
 * busy, which is also how a load that could not start looks.
 */
#include "cmn/fesystem/feasyncloader.h"

#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/memory/mem.h"

#include <cstring>

namespace {
constexpr std::uint32_t kLoadFlags = 1282;
constexpr int kPriority = 150;
} // namespace

FEPlayerAsyncLoader::FEPlayerAsyncLoader(CAsyncFileLoader* files, int count) : files_(files) {
    if (count <= 0)
        return;
    slots_ = static_cast<CAsyncLoadSlot**>(
        MEM_allocfileline(sizeof(CAsyncLoadSlot*) * std::size_t(count), __FILE__, __LINE__, 0));
    if (!slots_)
        return;
    // The count is set only once the array exists, so after a failed allocation the destructor's
    // loop and the slot checks see no slots.
    count_ = count;
    for (int i = 0; i < count_; ++i)
        slots_[i] = nullptr;
}

FEPlayerAsyncLoader::~FEPlayerAsyncLoader() {
    for (int i = 0; i < count_; ++i)
        Release(i);
    MEM_freebuffer(slots_);
}

bool FEPlayerAsyncLoader::Start(int slot, const char* path) {
    if (!slots_ || slot < 0 || slot >= count_)
        return false;
    // The old load goes before the loader and path are checked, so a refused start still leaves
    // the slot empty.
    Release(slot);
    if (!files_ || !path)
        return false;
    slots_[slot] = files_->StartLoad(path, kLoadFlags, kPriority);
    return slots_[slot] != nullptr;
}

bool FEPlayerAsyncLoader::IsReady(int slot) const {
    const CAsyncLoadSlot* s = At(slot);
    return s && s->state == ASYNCLOAD_LOADED;
}

bool FEPlayerAsyncLoader::IsBusy(int slot) const {
    const CAsyncLoadSlot* s = At(slot);
    // This is a range test: it relies on the states between testing and reading being numbered
    // together.
    return s && s->state >= ASYNCLOAD_TESTING && s->state <= ASYNCLOAD_READING;
}

const std::uint8_t* FEPlayerAsyncLoader::GetData(int slot, std::uint32_t* size) const {
    const CAsyncLoadSlot* s = At(slot);
    if (size)
        *size = 0;
    if (!s || s->state != ASYNCLOAD_LOADED)
        return nullptr;
    if (size)
        *size = s->size;
    return s->buffer;
}

void* FEPlayerAsyncLoader::Unpack(int slot, std::uint32_t* size) const {
    std::uint32_t length = 0;
    const std::uint8_t* data = GetData(slot, &length);
    if (size)
        *size = 0;
    if (!data)
        return nullptr;
    // A size of 0 means the data is not packed, so it is copied at its own length.
    const std::uint32_t unpacked = PACK_unpackedsize(data, length);
    const std::uint32_t bytes = unpacked ? unpacked : length;
    // At least one byte is asked for, so an empty member still gives a block and null keeps
    // meaning failure.
    void* block = MEM_alloc("FEPlayerAsyncLoader", bytes ? bytes : 1, kLoadFlags);
    if (!block)
        return nullptr;
    if (!unpacked)
        std::memcpy(block, data, length);
    else if (PACK_unpack(data, length, block, bytes) != bytes) {
        MEM_freebuffer(block); // a damaged stream
        return nullptr;
    }
    if (size)
        *size = bytes;
    return block;
}

void FEPlayerAsyncLoader::Release(int slot) {
    if (CAsyncLoadSlot* s = At(slot)) {
        s->Cancel();
        slots_[slot] = nullptr;
    }
}

void FEPlayerAsyncLoader::Wait(int slot) const {
    if (CAsyncLoadSlot* s = At(slot))
        s->Wait();
}
