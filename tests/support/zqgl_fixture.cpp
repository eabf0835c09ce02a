/*
 * Gives each graphics-library test empty global state and a heap of its own, and collects the
 * library's messages in one string. Set-up and tear-down both empty the library's globals before
 * the memory under them is reset. ArenaBytes needs that memory, so its objects must be made after
 * SetUp and gone before TearDown.
 */
#include "support/zqgl_fixture.h"

#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstring>

namespace {

std::string gPrinted;

void Capture(const char* text) {
    gPrinted += text;
}

void EmptyGlobals() {
    ZQGL::GetSymbolPool().Destroy();
    ZQGL::GetObjectTypeRegistry().Clear();
    ZQGL::GetRuntimeAllocRegistry().Clear();
    ZQGL::SymbolPool::SetDefaultCapacity(256);
}

} // namespace

void ZqglFixture::SetUp() {
    ZQGL::SetAllocFunction(nullptr);
    ZQGL::SetFreeFunction(nullptr);
    EmptyGlobals(); // while the heap that holds them is still there
    MEM_reset();
    HEAP_setpassthrough(false);
    // HeapSize is virtual, so a derived fixture's size is used here.
    MEM_setheapsize(HeapSize());
    ZQGL::SetMessageLevel(0);
    ZQGL::SetPrintCallback(Capture);
    ZQGL::SetMatrixPaletteUpdate(true); // its start-up value; EndDraw clears it
    gPrinted.clear();
}

void ZqglFixture::TearDown() {
    ZQGL::SetAllocFunction(nullptr);
    ZQGL::SetFreeFunction(nullptr);
    EmptyGlobals();
    ZQGL::SetPrintCallback(nullptr);
    MEM_reset();
    MEM_setheapsize(HEAP_DEFAULTSIZE);
}

const std::string& ZqglFixture::Printed() {
    return gPrinted;
}

void ZqglFixture::ClearPrinted() {
    gPrinted.clear();
}

// The extra bytes are a zeroed tail that size() leaves out: 10 bytes with 4 extra take a block of
// 14, and size() gives 10.
ArenaBytes::ArenaBytes(const std::vector<std::uint8_t>& bytes, std::size_t extra)
    : data_(static_cast<std::uint8_t*>(MEM_alloc("test image", bytes.size() + extra, 0))),
      size_(static_cast<std::uint32_t>(bytes.size())) {
    if (data_) {
        std::memcpy(data_, bytes.data(), bytes.size());
        std::memset(data_ + bytes.size(), 0, extra);
    }
}

ArenaBytes::~ArenaBytes() {
    MEM_deletearray(data_);
}
